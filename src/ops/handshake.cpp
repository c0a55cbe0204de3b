/*
 * Steps one connection attempt from opening the port to a single end report. Each exchange is
 * split into a send step and a wait step, and each arms its successor only after stopping itself,
 * so one step is pending at a time. Replies are read from the engine's last exchange, and the
 * accepted ones go into the device side of the shared state. Success, failure and cancellation all
 * pass through Finish, which stores the outcome before calling the client.
 */
#include "ops/handshake.h"

#include <optional>
#include <string>
#include <utility>

#include "link/command_set.h"
#include "ops/link_session.h"

namespace ops {

bool Handshake::Start(int comPort, int deviceId) {
  if (running_) return false;
  outcome_ = HandshakeOutcome{};
  // An attempt abandoned between two readings leaves this set; the next attempt's first reply
  // would then be compared with a stale one.
  again_ = false;
  first_.clear();
  ProcessState& s = ctx.state;
  s.CurrentComPort = comPort;
  s.CurrentDeviceId = deviceId;
  running_ = true;
  const std::optional<devlink::OpenResult> opened =
      ctx.engine.StartOpenLink(std::to_string(s.CurrentComPort));
  if (!opened) {
    // The wait cursor, as while the exchanges run; the window answers meanwhile.
    ctx.WaitCursor(true);
    steps_.Start(handshake_timer::WaitPort, StepPeriodMs(ctx));
    return true;
  }
  return Opened(*opened);
}

bool Handshake::Opened(const devlink::OpenResult& opened) {
  ProcessState& s = ctx.state;
  if (!opened) {
    // Built before the ID is cleared below, because the message takes its number from
    // CurrentDeviceId.
    HandshakeOutcome failed = Ending(HandshakeEnd::Failed, kCannotConnect);
    failed.portError = opened.error->Text();
    Finish(std::move(failed));
    // Nothing was opened, so there is no link to drop; only the ID goes.
    s.CurrentDeviceId = 0;
    return false;
  }
  steps_.Start(handshake_timer::SendHello, StepPeriodMs(ctx));
  return true;
}

void Handshake::Abandon() {
  if (!running_) return;
  steps_.StopAll();
  // Left running, the receive timer would poll a closed port, with a busy cursor, for up to 10 s.
  ctx.engine.CancelOpenLink();
  ctx.engine.AbandonExchange();
  DropLink(ctx);
  Finish(Ending(HandshakeEnd::Cancelled));
}

void Handshake::OnStep(HandshakeStep id) {
  if (!running_) return;
  devlink::Engine& engine = ctx.engine;
  const devlink::Exchange ended = engine.LastExchange();
  switch (id) {
    case handshake_timer::WaitPort: {
      const std::optional<devlink::OpenResult> opened = engine.OpenLinkResult();
      if (!opened) return;
      steps_.Stop(id);
      ctx.WaitCursor(false);
      // The result needs no check: Opened has either armed SendHello or already finished the
      // handshake as failed.
      Opened(*opened);
      break;
    }

    case handshake_timer::SendHello:
      steps_.Stop(id);
      // Returning here leaves the handshake running with no step armed, so it goes no further
      // until Abandon ends it.
      if (ctx.Stopping()) return;
      if (!engine.SendCommand(devlink::cmd::hello)) return Fail(kCannotConnect);
      steps_.Start(handshake_timer::WaitHello, StepPeriodMs(ctx));
      break;

    case handshake_timer::WaitHello:
      // An exchange abandoned under a stop request is not judged as a failure; the step stays
      // armed and keeps returning here.
      if (engine.Exchanging() || (ctx.seq.stopRequested && engine.Abandoned())) return;
      steps_.Stop(id);
      // A reply that arrived but is not good reports 0 silent seconds; no complete reply reports
      // 5.
      if (!ended.Good()) return Fail(kCannotConnect, ended.Answered() ? 0 : 5);
      steps_.Start(handshake_timer::SendDeviceInfo, StepPeriodMs(ctx));
      break;

    case handshake_timer::SendDeviceInfo:
      steps_.Stop(id);
      if (ctx.Stopping()) return;
      if (!engine.SendCommand(devlink::cmd::devinfget)) return Fail(kCannotConnect);
      steps_.Start(handshake_timer::WaitDeviceInfo, StepPeriodMs(ctx));
      break;

    case handshake_timer::WaitDeviceInfo:
      if (engine.Exchanging() || (ctx.seq.stopRequested && engine.Abandoned())) return;
      steps_.Stop(id);
      // Silence is tested before correctness, since a missing reply is not good either and would
      // otherwise be reported as an error code.
      if (!ended.Answered()) return Fail(kCannotConnect, 10);
      if (!ended.Good()) return Fail(kErrorCode);
      // True means the step is over either way: the request is armed again or the handshake has
      // failed.
      if (AskedAgain(handshake_timer::SendDeviceInfo)) return;
      ctx.state.device.deviceInfo.Assign(ended.DeviceInformation());
      steps_.Start(handshake_timer::SendPanelLock, StepPeriodMs(ctx));
      break;

    case handshake_timer::SendPanelLock:
      steps_.Stop(id);
      if (ctx.Stopping()) return;
      if (!engine.SendCommand(devlink::cmd::plockinf)) return Fail(kCannotConnect);
      steps_.Start(handshake_timer::WaitPanelLock, StepPeriodMs(ctx));
      break;

    case handshake_timer::WaitPanelLock:
      if (engine.Exchanging() || (ctx.seq.stopRequested && engine.Abandoned())) return;
      steps_.Stop(id);
      if (!ended.Answered()) return Fail(kCannotConnect, 1);
      if (AskedAgain(handshake_timer::SendPanelLock)) return;
      // Any complete reply is taken as it stands: its fifth character is the state.
      ctx.state.device.panelLock.bytes[0] = ended.PanelLockState();
      Finish(Ending(HandshakeEnd::Connected));
      break;
  }
}

bool Handshake::AskedAgain(HandshakeStep sendTimer) {
  const devlink::Exchange ended = ctx.engine.LastExchange();
  const std::string reply(ended.Complete());
  // This comes before the surplus test, so a second reply is settled by comparison alone and no
  // third request follows. For example, a first reply with 2 surplus characters is stored and
  // asked for again; an equal second one is accepted even if it has surplus too.
  if (again_) {
    again_ = false;
    if (reply == first_) return false;
    Fail(kCannotConnect);
    return true;
  }
  if (ended.surplus == 0 && ctx.engine.TakeStrayCharacters() == 0) return false;
  again_ = true;
  first_ = reply;
  steps_.Start(sendTimer, StepPeriodMs(ctx));
  return true;
}

void Handshake::Fail(const char* format, int silentSeconds) {
  HandshakeOutcome failed = Ending(HandshakeEnd::Failed, format);
  failed.silentSeconds = silentSeconds;
  // Told while the link is still open: a window's box comes before the line closes, as it always
  // has.
  Finish(std::move(failed));
  DropLink(ctx);
}

HandshakeOutcome Handshake::Ending(HandshakeEnd end, const char* format) const {
  HandshakeOutcome o;
  o.end = end;
  if (format != nullptr) o.message = FormatNumber(format, ctx.state.CurrentDeviceId);
  return o;
}

void Handshake::Finish(HandshakeOutcome outcome) {
  // Cleared before the callback, so that Abandon called from inside it does nothing and Running()
  // is already false.
  running_ = false;
  outcome_ = std::move(outcome);
  if (onEnd_) onEnd_(outcome_);
}

}  // namespace ops
