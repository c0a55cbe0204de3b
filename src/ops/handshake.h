// The connect handshake: opening the link to one processor and making sure it is there.
//
// Start opens the link on a COM port for one processor ID and runs three exchanges on timers of
// its own (on Context::scheduler()). A port that opens on a thread of its own (a port on the
// network, for a window: CSerialPort::StartOpen) is waited for on ticks of its step WaitPort
// (49), so the window goes on meanwhile; Abandon ends that open too.
//   50 → 100  hello      the processor must echo the frame exactly
//   51 → 101  devinfget  256 characters of device information into the device side
//   52 → 102  plockinf   one character of panel-lock state into the device side
// A send tick (50, 51, 52) writes the command; a wait tick (100, 101, 102) acts only once the
// engine reports the exchange over. Every acting tick stops its own timer first. The steps wait
// for their ticks at both paces (the end of an exchange does not call them, as it does the
// operations of ops/context.h). The engine runs on timers of its own, which keep running under a
// modal window that holds the handshake.
//
// How it ends (HandshakeOutcome, given to the end callback and kept for Outcome()):
//  - Connected: the link is open, CurrentDeviceId and CurrentComPort name the processor, and the
//    device side holds its device information and panel lock.
//  - Failed: the link is closed and CurrentDeviceId is 0; `message` says why, in the order the
//    checks are made:
//      the port would not open (`portError` says why): "Cannot connect KXR-D700(ID=%d)";
//      the ID is not one the engine sends to (0), no complete or no exact reply:
//        "Cannot connect KXR-D700(ID=%d)";
//      the device information came back as an error or another reply: "Error Code KXR-D700(ID=%d)"
//    (the ID tried, in plain decimal). A panel lock that did not come leaves the new device
//    information in place.
//  - The device information and the panel lock are what a back-up keeps of them. A reply with more
//    characters after it (line noise inside it pushed its last one out) is asked for once more and
//    taken only when both replies agree; two that differ fail as no exact reply does.
//  - Cancelled (Abandon): the running exchange is dropped, the link closed, CurrentDeviceId 0; no
//    message.
//
// The handshake shows no box. A failure is told while the link is still open (a window shows
// its box then, as it always has), and the link is closed once the callback returns; a port that
// will not open tells why in `portError` (the link's PortError text), which a window shows in a
// box of its own before `message`.
//
// The handshake takes no sequence guard and does not ask whether a processor is connected: the
// caller starts it only while CurrentDeviceId is 0 and no sequence runs, as the "Connect" button
// does. It does not touch the remembered choice (SavedComPort, SavedDeviceId); that is the
// caller's.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "link/serial_port.h"
#include "ops/context.h"

namespace ops {

// The steps of the handshake, each on a timer of its own.
enum class HandshakeStep {
  WaitPort = 49,
  SendHello = 50,
  WaitHello = 100,
  SendDeviceInfo = 51,
  WaitDeviceInfo = 101,
  SendPanelLock = 52,
  WaitPanelLock = 102,
};
namespace handshake_timer {
using enum HandshakeStep;
}  // namespace handshake_timer

enum class HandshakeEnd { Running, Connected, Failed, Cancelled };

struct HandshakeOutcome {
  HandshakeEnd end = HandshakeEnd::Running;  // Running also before the first Start
  std::string message;    // Failed: the failure text, with the ID filled in; else empty
  std::string portError;  // Failed as the port would not open: why, in the port's words
  int silentSeconds = 0;  // Failed as the processor did not answer within so many seconds
};

class Handshake {
 public:
  using EndCallback = std::function<void(const HandshakeOutcome&)>;

  // `onEnd` is called once at each end of a started handshake, whatever the end (the port refusing
  // to open included, from within Start): connected with the link open, cancelled with it
  // closed, failed while it is still open (it is closed once `onEnd` returns).
  explicit Handshake(Context& context, EndCallback onEnd = {})
      : ctx(context),
        onEnd_(std::move(onEnd)),
        steps_(context.scheduler(), [this](HandshakeStep step) { OnStep(step); }) {}

  // Sets CurrentComPort to `comPort` and CurrentDeviceId to `deviceId` and opens the link on that
  // port (0 opens what the port opener falls back to). True when the handshake runs (the
  // exchanges have begun, or the port is opening on its own thread); false when the port would
  // not open (the handshake has then ended Failed) or a handshake runs already (nothing changes).
  bool Start(int comPort, int deviceId);
  // Stops a running handshake at once: its timers and the running exchange are dropped and the
  // link is closed; it ends Cancelled. Nothing happens when none runs.
  void Abandon();
  // Its steps stop, and the handshake waits for nothing more (Desk::Stop, before Abandon).
  void StopSteps() { steps_.StopAll(); }
  // The handshake's step timers, as the scheduler knows them (for a test that looks at them).
  const sched::Client& timers() const { return steps_; }

  bool Running() const { return running_; }
  const HandshakeOutcome& Outcome() const { return outcome_; }

 private:
  // `silentSeconds`: the processor did not answer within so long (0: it answered, or nothing
  // was sent).
  void Fail(const char* format, int silentSeconds = 0);
  // Goes on from the port's open: the exchanges begin, or the handshake fails with the port's
  // error. Whether they began.
  bool Opened(const devlink::OpenResult& opened);
  // Whether the reply just in must be asked for again before it is taken (true: `sendTimer` is
  // armed for that); fails the handshake when it was the second and the two differ.
  bool AskedAgain(HandshakeStep sendTimer);
  // One tick of a step; nothing while no handshake runs.
  void OnStep(HandshakeStep id);
  // An outcome of `end`, its message `format` with the ID tried filled in.
  HandshakeOutcome Ending(HandshakeEnd end, const char* format = nullptr) const;
  void Finish(HandshakeOutcome outcome);

  Context& ctx;
  EndCallback onEnd_;
  bool running_ = false;
  HandshakeOutcome outcome_;
  bool again_ = false;  // the reply awaited is the second of a reply with characters after it
  std::string first_;   // ... and the first one, without them
  sched::Steps<HandshakeStep> steps_;
};

}  // namespace ops
