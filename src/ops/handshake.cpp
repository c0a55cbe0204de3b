#include "ops/handshake.h"

#include <string>
#include <utility>

#include "link/command_set.h"
#include "ops/link_session.h"

namespace ops {

bool Handshake::Start(int comPort, int deviceId) {
  if (running_) return false;
  outcome_ = HandshakeOutcome{};
  again_ = false;
  first_.clear();
  ProcessState& s = ctx.state;
  s.CurrentComPort = comPort;
  s.CurrentDeviceId = deviceId;
  if (const devlink::OpenResult opened = ctx.engine.OpenLink(std::to_string(s.CurrentComPort));
      !opened) {
    ShowPortError(ctx, *opened.error);
    const std::string text = FormatNumber(kCannotConnect, s.CurrentDeviceId);
    const bool show = boxes_ == HandshakeBoxes::Shown;
    if (show) ctx.window.MessageBox(text, win::MB_OK | win::MB_ICONWARNING);
    // Nothing was opened, so there is no link to drop; only the ID goes.
    s.CurrentDeviceId = 0;
    Finish(HandshakeEnd::Failed, text, show);
    return false;
  }
  running_ = true;
  ctx.window.SetTimer(handshake_timer::SendHello, StepPeriodMs(ctx));
  return true;
}

void Handshake::Abandon() {
  if (!running_) return;
  for (int id : {handshake_timer::SendHello, handshake_timer::WaitHello,
                 handshake_timer::SendDeviceInfo, handshake_timer::WaitDeviceInfo,
                 handshake_timer::SendPanelLock, handshake_timer::WaitPanelLock}) {
    ctx.window.KillTimer(id);
  }
  // Left running, the receive timer would poll a closed port, with a busy cursor, for up to 10 s.
  ctx.engine.AbandonExchange();
  DropLink(ctx);
  Finish(HandshakeEnd::Cancelled);
}

void Handshake::OnTimer(int id) {
  if (!running_) return;
  win::CDialog& window = ctx.window;
  devlink::Engine& engine = ctx.engine;
  const devlink::Exchange ended = engine.LastExchange();
  switch (id) {
    case handshake_timer::SendHello:
      window.KillTimer(id);
      if (engine.SendCommand(devlink::cmd::hello) == 0) return Fail(kCannotConnect);
      window.SetTimer(handshake_timer::WaitHello, StepPeriodMs(ctx));
      break;

    case handshake_timer::WaitHello:
      if (engine.Exchanging()) return;
      window.KillTimer(id);
      if (!ended.Good()) return Fail(kCannotConnect);
      window.SetTimer(handshake_timer::SendDeviceInfo, StepPeriodMs(ctx));
      break;

    case handshake_timer::SendDeviceInfo:
      window.KillTimer(id);
      if (engine.SendCommand(devlink::cmd::devinfget) == 0) return Fail(kCannotConnect);
      window.SetTimer(handshake_timer::WaitDeviceInfo, StepPeriodMs(ctx));
      break;

    case handshake_timer::WaitDeviceInfo:
      if (engine.Exchanging()) return;
      window.KillTimer(id);
      if (!ended.Answered()) return Fail(kCannotConnect);
      if (!ended.Good()) return Fail(kErrorCode);
      if (AskedAgain(handshake_timer::SendDeviceInfo)) return;
      ctx.state.device.deviceInfo.Assign(ended.DeviceInformation());
      window.SetTimer(handshake_timer::SendPanelLock, StepPeriodMs(ctx));
      break;

    case handshake_timer::SendPanelLock:
      window.KillTimer(id);
      if (engine.SendCommand(devlink::cmd::plockinf) == 0) return Fail(kCannotConnect);
      window.SetTimer(handshake_timer::WaitPanelLock, StepPeriodMs(ctx));
      break;

    case handshake_timer::WaitPanelLock:
      if (engine.Exchanging()) return;
      window.KillTimer(id);
      if (!ended.Answered()) return Fail(kCannotConnect);
      if (AskedAgain(handshake_timer::SendPanelLock)) return;
      // Any complete reply is taken as it stands: its fifth character is the state.
      ctx.state.device.panelLock.bytes[0] = ended.PanelLockState();
      Finish(HandshakeEnd::Connected);
      break;

    default:
      break;
  }
}

bool Handshake::AskedAgain(int sendTimer) {
  const devlink::Exchange ended = ctx.engine.LastExchange();
  const std::string reply(ended.Complete());
  if (again_) {
    again_ = false;
    if (reply == first_) return false;
    Fail(kCannotConnect);
    return true;
  }
  if (ended.surplus == 0 && ctx.engine.TakeStrayCharacters() == 0) return false;
  again_ = true;
  first_ = reply;
  ctx.window.SetTimer(sendTimer, StepPeriodMs(ctx));
  return true;
}

void Handshake::Fail(const char* format) {
  const std::string text = FormatNumber(format, ctx.state.CurrentDeviceId);
  const bool show = boxes_ == HandshakeBoxes::Shown;
  // The box comes while the link is still open, as it always has.
  if (show) ctx.window.MessageBox(text, win::MB_OK | win::MB_ICONWARNING);
  DropLink(ctx);
  Finish(HandshakeEnd::Failed, text, show);
}

void Handshake::Finish(HandshakeEnd end, std::string message, bool boxShown) {
  running_ = false;
  outcome_ = HandshakeOutcome{end, std::move(message), boxShown};
  if (onEnd_) onEnd_(outcome_);
}

}  // namespace ops
