// Engine: one command frame out, one reply in, gathered on ticks of its own timers.
//
// How it works. A step of a device operation calls SendCommand with the command and its arguments
// and starts its own 60 ms timer. SendCommand writes the frame and starts timer 20 (50 ms); every
// tick of timer 20 takes what the port holds and appends it to the response buffer, until the
// reply has `replyLength` characters, an error reply has arrived, or the countdown has run out.
// Then Exchanging() is false, and the step's next tick takes LastExchange(): how the exchange
// ended and what came (link/exchange.h). Nothing blocks: a tick reads only what is already queued.
// The Parts' bookkeeping (the argument texts, the receive state, the response buffer) is the
// engine's own; nothing outside the link reads or writes it.
//
// Owner and parts. The client (the main dialog, d700bk-cli's DeskLine) owns the engine and the
// serial port and keeps CurrentDeviceId; the engine is handed a scheduler (its own timers 20 and
// 35, the clock and, at the fast pace, the watch on the port's descriptor), who shows the wait
// cursor, the port and a reference to CurrentDeviceId, and knows nothing else of its client. Who
// must hear at once that an exchange is over (the operations at the fast pace) subscribes to
// OnExchangeEnded.
//
// What a step may rely on when it sees Exchanging() false on its own tick:
//  - timer 20 is stopped; LastExchange().reply holds everything received in this exchange (at
//    most kResponseLimit characters are kept; the rest is dropped);
//  - a complete reply (the command's `replyLength` characters, or an error reply of 6, awaited to
//    its sixth character also when the good reply is shorter) ends Good, Refused or WrongReply as
//    CheckReply judges it against the command sent;
//  - NoReply: nothing arrived in time, the reply stopped short, or it did not begin with "(";
//    LineLost: the line has gone (a tick that finds it gone ends the exchange at once); a command
//    the engine refused to send (no device) ends NoReply at once;
//  - Exchange::surplus counts what came beyond a complete reply in the read that completed it;
//    TakeStrayCharacters takes what came after it, before the next command;
//  - these values stay as they are until the next exchange begins.
//
// The delayed path. A SendCommand while an exchange runs parks the command and its arguments
// (only one; a second replaces it), gives the shared `countdown` 100 ticks and starts timer 35 (100
// ms). Timer 35 writes the parked command once the running exchange is over or the countdown,
// lowered by timer 35 and by the empty ticks of timer 20 alike, reaches 0. A parked `paredt` is
// written without awaiting a reply.
//
// Failures. The engine shows nothing. A failed write is not acted on: the exchange runs out its
// countdown. A failed read counts as an empty tick. A tick that finds the line gone (the port's
// LineFailure) ends the exchange at once, unsuccessful, instead of waiting out the countdown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/command_set.h"
#include "link/exchange.h"
#include "link/serial_port.h"
#include "platform/sched/scheduler.h"

namespace devlink {

// The engine's own timers.
enum class EngineTimer {
  Receive = 20,      // 50 ms
  DelayedSend = 35,  // 100 ms
};
constexpr int kReceiveTimer = static_cast<int>(EngineTimer::Receive);
constexpr int kDelayedSendTimer = static_cast<int>(EngineTimer::DelayedSend);
constexpr int kReceivePeriodMs = 50;
constexpr int kDelayedSendPeriodMs = 100;
// Empty receive ticks allowed inside a reply once characters have arrived.
constexpr int kGapTicks = 20;
// Characters of an error reply: "(", two ID digits, "e", two digits.
constexpr int kErrorReplyLength = 6;
// The countdown a parked command gives the running exchange.
constexpr int kParkTicks = 100;

// How often the engine and the operations' steps look at an exchange.
//  - kNormalTiming: the tool's own pauses, which processors have been used with: the receive tick
//    every 50 ms, every step tick every 60 ms.
//  - kFastTiming: the same frames in the same order with the same judgements, looked at every
//    millisecond: a reply is taken as its characters arrive, a step acts as soon as its exchange
//    is over, and the next command goes out at once. Where the port has a readable descriptor
//    and the scheduler can watch it (sched::Scheduler::WatchReadable), the receive tick comes when
//    characters arrive instead, and its timer only counts the silence, every 50 ms.
// The waits last as long in both: the countdowns count 50 ms of silence each, whatever the tick.
struct Timing {
  int receivePeriodMs;
  int stepPeriodMs;
};
inline constexpr Timing kNormalTiming{kReceivePeriodMs, 60};
inline constexpr Timing kFastTiming{1, 1};

constexpr std::size_t kResponseBufferSize = 1040;
// Characters the buffer keeps; the last place holds the terminator.
constexpr std::size_t kResponseLimit = kResponseBufferSize - 1;
using ResponseBuffer = std::array<char, kResponseBufferSize>;

// Bookkeeping of the current exchange.
struct ReceiveState {
  int32_t expectedLength = 0;  // replyLength of the current command
  int32_t receivedCount = 0;   // characters received since the exchange began
  int32_t countdown = 0;       // receive ticks left; also the countdown of the delayed send
  int32_t success = 0;         // 1: a complete reply or an error reply arrived
  int32_t done = 1;            // 1: no exchange is running
};

class Engine {
 public:
  // Shows the wait cursor (true) or takes it away.
  using WaitCursor = std::function<void(bool on)>;

  Engine(sched::Scheduler& scheduler, WaitCursor waitCursor, CSerialPort& port,
         const int& currentDeviceId);

  // `ended` is called at the end of every receive tick that ended an exchange (its reply complete,
  // an error reply, the countdown run out, the line gone), after the wait cursor went; not for an
  // exchange abandoned (AbandonExchange) nor for one that never began. One subscriber.
  void OnExchangeEnded(std::function<void()> ended) { exchangeEnded_ = std::move(ended); }

  // Opens the port (port number "1" to "4", 19200 baud, no parity, 8 data bits, 1 stop bit) and
  // fills the command table; no exchange is running afterwards. True when the link is open; else
  // the result holds the port's error, for the caller to show, and the port is closed.
  OpenResult OpenLink(const std::string& port);
  // OpenLink for a caller that must not wait on the port: nullopt when the port opens on a
  // thread of its own (CSerialPort::StartOpen), and then OpenLinkResult gives the result once
  // it is there (nullopt until then) and CancelOpenLink ends it; otherwise OpenLink's result.
  std::optional<OpenResult> StartOpenLink(const std::string& port);
  std::optional<OpenResult> OpenLinkResult();
  void CancelOpenLink() { port_.CancelOpen(); }

  // False when no device is connected (CurrentDeviceId 0): nothing is written, no timer starts,
  // and the exchange of `command` ends NoReply at once. Otherwise true: the frame of `command`
  // with `args` is written now, or parked while an exchange runs. Whether the write succeeded is
  // told by the exchange's end (LastExchange), as every failure of the port is.
  bool SendCommand(int command, CommandArgs args = {});
  // Gives the exchange that has just begun `ticks` receive ticks of silence to wait, instead of
  // the command's own countdown (a scan asks many IDs that mostly never answer).
  void SetReplyWait(int ticks);

  // Whether an exchange is running: its reply is still being gathered.
  bool Exchanging() const { return receiveState.done != 1; }
  // Whether characters of the running exchange's reply have come: the rest follows within the
  // gap a reply may have, so the exchange ends soon either way.
  bool ReplyBegun() const { return Exchanging() && receiveState.receivedCount > 0; }
  // How the last exchange ended, and what came. Meaningful once Exchanging() is false.
  Exchange LastExchange() const;

  // Characters that came while no exchange runs (after the last one ended, before the next
  // command): read, dropped and counted; 0 when none came, and while an exchange runs. Never
  // waits. Left at the port they would stand before the next reply and spoil it; counted, they
  // tell that the reply before them may not have been what it looked like.
  int TakeStrayCharacters();

  // Prepares the reception of the reply to currentCommand and starts timer 20.
  void BeginReply();

  // Ends an exchange that nobody will judge any more: timers 20 and 35 stop, the receive state
  // says idle and unsuccessful, and the wait cursor the receive tick showed goes away. A parked
  // command is dropped with it. Where nothing of its reply had come, the reply may still come,
  // late: at the start of a later reply, a whole reply with its header (where that header is not
  // the one awaited) is dropped, so it is never judged as the reply of another command.
  void AbandonExchange();
  // Whether the last exchange was abandoned: it has no end to judge.
  bool Abandoned() const { return abandoned_; }

  CSerialPort& port() const { return port_; }
  // The engine's timers, as the scheduler knows them (for a test that looks at them).
  const sched::Client& timers() const { return timers_; }

  void SetTiming(const Timing& timing) { timing_ = timing; }
  const Timing& timing() const { return timing_; }

  // Filled when the link opens, and by whoever reads program replies without one (a backup file
  // is parsed with its reply lengths).
  CommandTable commandTable{};

 private:
  friend struct EngineProbe;  // the engine's own tests look at its bookkeeping

  // The frame builder and the reply check, with this engine's table, device ID and texts.
  PortResult WriteFrame(int command);
  int CheckReply(int command) const;

  CommandArgs args;
  CommandArgs pendingArgs;
  ReceiveState receiveState;
  ResponseBuffer responseBuffer{};
  int32_t currentCommand = 0;  // the command whose frame was written last
  int32_t pendingCommand = 0;  // the command parked on the delayed path
  int32_t surplus_ = 0;        // characters beyond the complete reply of the last exchange
  // The command whose exchange was abandoned before its reply began (-1: none), and how many
  // characters of its late reply are still to be dropped.
  bool abandoned_ = false;
  int32_t lateCommand_ = -1;
  int32_t lateLeft_ = 0;
  // Drops from the front of the reply what belongs to a late reply of lateCommand_.
  void DropLateReply(ReceiveState& state);

  // A tick of one of the engine's timers: timer 35 writes a parked command, timer 20 is the receive
  // tick (with the wait cursor shown, and removed when the exchange is over).
  void Tick(EngineTimer timer);
  void DelayedSendTick();
  void ReceiveTick();
  // One receive tick on `state`.
  void ReceiveStep(ReceiveState& state);

  // Sets the countdown and starts counting silence from now.
  void StartCountdown(ReceiveState& state, int32_t ticks);
  // The 50 ms ticks of silence that have passed since the countdown was set and were not yet
  // counted: one per receive tick at the normal pace, as many as the clock says otherwise.
  int SilentTicksDue();

  // At the fast pace, has the host tick timer 20 when the port's descriptor is readable, where it
  // can; the period timer 20 runs at meanwhile.
  int WatchPort();
  // Ends that watch (the exchange is over).
  void StopWatchingPort();

  Timing timing_ = kNormalTiming;
  bool watchingPort_ = false;  // the host ticks timer 20 when the port is readable
  int receiveTickMs_ = kReceivePeriodMs;
  int64_t silenceSinceMs_ = 0;
  int64_t silentTicksCounted_ = 0;
  sched::Steps<EngineTimer> timers_;
  WaitCursor waitCursor_;
  std::function<void()> exchangeEnded_;
  CSerialPort& port_;
  const int& currentDeviceId_;
};

}  // namespace devlink
