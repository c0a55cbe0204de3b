// Engine: one command frame out, one reply in, gathered on window-timer ticks of the main dialog.
//
// How it works. A step of a device operation sets the argument texts (`args`), calls SendCommand
// and starts its own 60 ms timer. SendCommand writes the frame and starts timer 20 (50 ms); every
// tick of timer 20 takes what the port holds and appends it to `responseBuffer`, until the reply
// has `replyLength` characters, an error reply has arrived, or the countdown has run out. Then
// `receiveState.done` is 1, and the step's next tick judges `receiveState.success`, CheckReply and
// the buffer. Nothing blocks: a tick reads only what is already queued.
//
// Owner and parts. The main dialog owns the engine and the serial port and keeps CurrentDeviceId;
// the engine is handed the dialog (as the window its timers 20 and 35 belong to), the host (for the
// wait cursor), the port and a reference to CurrentDeviceId, and knows nothing else of the dialog.
// The main dialog's OnTimer calls engine.OnTimer(id) for every timer it receives, before it offers
// the tick to the operations; OnTimer serves timer 35, then timer 20, and ignores every other ID.
//
// What a step may rely on when it sees `receiveState.done` == 1 on its own tick:
//  - timer 20 is stopped; `responseBuffer` holds from position 0 everything received in this
//    exchange (at most kResponseLimit characters are kept; the rest is dropped), zero-terminated;
//  - `success` == 1: `receivedCount` reached `expectedLength`, or a reply of at most 6 characters
//    has "e" at position 3 (an error reply is awaited to its sixth character, also when the good
//    reply is shorter); CheckReply then gives 0 for the expected header, -1 for another, or
//    the processor's error number;
//  - `success` == 0: nothing arrived in time, the reply stopped short, it did not begin with
//    "(", or the line has gone;
//  - these values stay as they are until the next exchange begins.
//
// The delayed path. A SendCommand while an exchange runs parks the command (only one; a second
// replaces it), gives the shared `countdown` 100 ticks and starts timer 35 (100 ms). Timer 35
// writes the parked command once the running exchange is over or the countdown, lowered by timer
// 35 and by the empty ticks of timer 20 alike, reaches 0. A parked `paredt` is written without
// awaiting a reply.
//
// Failures. The engine shows nothing. A failed write is not acted on: the exchange runs out its
// countdown. A failed read counts as an empty tick. A tick that finds the line gone (the port's
// LineFailure) ends the exchange at once, unsuccessful, instead of waiting out the countdown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/command_set.h"
#include "link/serial_port.h"

namespace win {
class CDialog;
class Host;
}  // namespace win

namespace devlink {

constexpr int kReceiveTimer = 20;      // 50 ms
constexpr int kDelayedSendTimer = 35;  // 100 ms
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
//    is over, and the next command goes out at once.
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
  Engine(win::CDialog& timerWindow, win::Host& host, CSerialPort& port, const int& currentDeviceId);

  // Opens the port (port number "1" to "4", 19200 baud, no parity, 8 data bits, 1 stop bit) and
  // fills the command table. 1 on success; 0 when the port could not be opened (the port has
  // shown its message and is closed). The caller sets receiveState.done to 1 beforehand.
  int OpenLink(const std::string& port);

  // 0 when no device is connected (CurrentDeviceId 0): nothing is written and no timer starts.
  // Otherwise 1: the frame is written now, or parked while an exchange runs. The result does not
  // tell whether the write succeeded.
  int SendCommand(int command);

  // Prepares the reception of the reply to currentCommand and starts timer 20. Always 1.
  int BeginReply();

  // One receive tick of timer `timerId` (20) on `state`.
  void ReceiveStep(ReceiveState& state, int timerId);

  // Ends an exchange that nobody will judge any more: timers 20 and 35 stop, the receive state
  // says idle and unsuccessful, and the wait cursor the receive tick showed goes away. A parked
  // command is dropped with it.
  void AbandonExchange();

  // The engine's share of the main dialog's timer handler: timer 35, then timer 20 (with the wait
  // cursor shown, and removed when the exchange is over). Other IDs are not the engine's.
  void OnTimer(int timerId);

  // The frame builder and the reply check, with this engine's table, device ID and texts.
  int WriteFrame(int command);
  int CheckReply(int command) const;

  CSerialPort& port() const { return port_; }

  void SetTiming(const Timing& timing) { timing_ = timing; }
  const Timing& timing() const { return timing_; }

  CommandTable commandTable{};
  CommandArgs args;
  ReceiveState receiveState;
  ResponseBuffer responseBuffer{};
  int32_t currentCommand = 0;  // the command whose frame was written last
  int32_t pendingCommand = 0;  // the command parked on the delayed path

 private:
  // Sets the countdown and starts counting silence from now.
  void StartCountdown(ReceiveState& state, int32_t ticks);
  // The 50 ms ticks of silence that have passed since the countdown was set and were not yet
  // counted: one per receive tick at the normal pace, as many as the clock says otherwise.
  int SilentTicksDue();

  Timing timing_ = kNormalTiming;
  int64_t silenceSinceMs_ = 0;
  int64_t silentTicksCounted_ = 0;
  win::CDialog& window_;
  win::Host& host_;
  CSerialPort& port_;
  const int& currentDeviceId_;
};

}  // namespace devlink
