#include "ops/connect_dlg.h"

#include <string>

#include "link/command_set.h"
#include "ops/link_session.h"
#include "ops/program_list.h"
#include "res/templates.h"

namespace ops {

namespace {

constexpr int kPortCount = 4;
constexpr int kIdCount = 99;

}  // namespace

CConnectDlg::CConnectDlg(Context& context, int port, int id)
    : win::CDialog(context.host(), res::ConnectDialogTemplate()),
      comPort(port),
      deviceId(id),
      ctx(context) {}

void CConnectDlg::DoDataExchange(win::DataExchange& dx) {
  win::CDialog::DoDataExchange(dx);
  dx.Control(connect_id::IdList, idList);
  dx.Control(connect_id::PortCombo, portCombo);
}

win::BOOL CConnectDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();
  portCombo->ResetContent();
  // What each number opens stands behind it; the texts still sort in number order.
  for (int n = 1; n <= kPortCount; ++n) {
    const std::string label = ctx.main.PortLabel(n);
    portCombo->AddString(FormatNumber(" COM %d", n) + (label.empty() ? "" : "  " + label));
  }
  idList->ResetContent();
  for (int n = 1; n <= kIdCount; ++n) idList->AddString(FormatNumber(" ID %02d", n));

  // The fixed-width texts sort in number order, so entry i is port (or ID) i + 1.
  if (comPort > 0) --comPort;
  if (deviceId > 0) --deviceId;
  portCombo->SetCurSel(comPort);
  idList->SetCurSel(deviceId);
  return win::TRUE;
}

void CConnectDlg::OnOK() {
  if (started == 1) return;  // the handshake is already under way
  started = 1;

  // No selection reads as -1, so a list left empty gives 0: the port opener then falls back to
  // COM 1, and ID 0 is refused by the first send, which reports the failed connection.
  comPort = portCombo->GetCurSel() + 1;
  deviceId = idList->GetCurSel() + 1;
  ProcessState& s = ctx.state;
  s.CurrentComPort = comPort;
  s.CurrentDeviceId = deviceId;
  s.SavedDeviceId = s.CurrentDeviceId;
  s.SavedComPort = s.CurrentComPort;

  if (BeginHandshake() == 0) EndDialog(win::IDCANCEL);
}

void CConnectDlg::OnCancel() {
  if (started == 1) {
    // Cancelled mid-handshake: nothing of this connection may outlive the dialog, or the main
    // window would show "Connect" while an ID is still set and "Connect" would then do nothing.
    for (int id : {connect_timer::SendHello, connect_timer::WaitHello,
                   connect_timer::SendDeviceInfo, connect_timer::WaitDeviceInfo,
                   connect_timer::SendPanelLock, connect_timer::WaitPanelLock}) {
      KillTimer(id);
    }
    // Left running, the receive timer would poll a closed port, with a busy cursor, for up to 10 s.
    ctx.engine.AbandonExchange();
    DropLink(ctx);
  }
  EndDialog(win::IDCANCEL);
}

int CConnectDlg::BeginHandshake() {
  if (ctx.engine.OpenLink(std::to_string(ctx.state.CurrentComPort)) == 0) {
    MessageBox(FormatNumber(kCannotConnect, ctx.state.CurrentDeviceId),
               win::MB_OK | win::MB_ICONWARNING);
    ctx.state.CurrentDeviceId = 0;
    return 0;
  }
  SetTimer(connect_timer::SendHello, StepPeriodMs(ctx));
  return 1;
}

bool CConnectDlg::ExchangeRunning() const { return ctx.engine.Exchanging(); }

void CConnectDlg::OnTimer(int id) {
  devlink::Engine& engine = ctx.engine;
  const devlink::Exchange ended = engine.LastExchange();
  switch (id) {
    case connect_timer::SendHello:
      KillTimer(id);
      if (engine.SendCommand(devlink::cmd::hello) == 0) return Fail(kCannotConnect);
      SetTimer(connect_timer::WaitHello, StepPeriodMs(ctx));
      break;

    case connect_timer::WaitHello:
      if (ExchangeRunning()) return;
      KillTimer(id);
      if (!ended.Good()) return Fail(kCannotConnect);
      SetTimer(connect_timer::SendDeviceInfo, StepPeriodMs(ctx));
      break;

    case connect_timer::SendDeviceInfo:
      KillTimer(id);
      if (engine.SendCommand(devlink::cmd::devinfget) == 0) return Fail(kCannotConnect);
      SetTimer(connect_timer::WaitDeviceInfo, StepPeriodMs(ctx));
      break;

    case connect_timer::WaitDeviceInfo:
      if (ExchangeRunning()) return;
      KillTimer(id);
      if (!ended.Answered()) return Fail(kCannotConnect);
      if (!ended.Good()) return Fail(kErrorCode);
      ctx.state.device.deviceInfo.Assign(ended.DeviceInformation());
      SetTimer(connect_timer::SendPanelLock, StepPeriodMs(ctx));
      break;

    case connect_timer::SendPanelLock:
      KillTimer(id);
      if (engine.SendCommand(devlink::cmd::plockinf) == 0) return Fail(kCannotConnect);
      SetTimer(connect_timer::WaitPanelLock, StepPeriodMs(ctx));
      break;

    case connect_timer::WaitPanelLock:
      if (ExchangeRunning()) return;
      KillTimer(id);
      if (!ended.Answered()) return Fail(kCannotConnect);
      // Any complete reply is taken as it stands: its fifth character is the state.
      ctx.state.device.panelLock.bytes[0] = ended.PanelLockState();
      EndDialog(win::IDOK);
      break;

    default:
      break;
  }
}

void CConnectDlg::Fail(const char* format) {
  MessageBox(FormatNumber(format, ctx.state.CurrentDeviceId), win::MB_OK | win::MB_ICONWARNING);
  DropLink(ctx);
  EndDialog(win::IDCANCEL);
}

void OnConnect(Context& ctx, ProgramList& list) {
  ProcessState& s = ctx.state;
  if (s.CurrentDeviceId != 0 || ctx.guard.Busy()) return;
  CConnectDlg dlg(ctx, s.SavedComPort, s.SavedDeviceId);
  ctx.seq.linkDialogOpen = true;
  ctx.main.ApplyEnabling();
  const int result = dlg.DoModal();
  ctx.seq.linkDialogOpen = false;
  if (result == win::IDOK) {
    ctx.main.ShowConnection(s.CurrentComPort, s.CurrentDeviceId);
    ctx.main.RenderDeviceInfoBox();
    // "Connect" and "Disconnect" stay disabled until the list read ends.
    list.StartProgramListRead();
  }
}

}  // namespace ops
