#include "ops/connect_dlg.h"

#include <string>

#include "ops/link_session.h"
#include "ops/program_list.h"
#include "ops/texts.h"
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
      ctx(context),
      handshakeCtx(ctx.On(*this)),
      handshake(handshakeCtx, [this](const HandshakeOutcome& outcome) {
        EndDialog(outcome.end == HandshakeEnd::Connected ? win::IDOK : win::IDCANCEL);
      }) {}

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
    portCombo->AddString(FormatNumber(kComPortFormat, n) + (label.empty() ? "" : "  " + label));
  }
  idList->ResetContent();
  for (int n = 1; n <= kIdCount; ++n) idList->AddString(FormatNumber(kDeviceIdFormat, n));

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
  s.SavedDeviceId = deviceId;
  s.SavedComPort = comPort;
  // Sets CurrentComPort and CurrentDeviceId; a port that will not open ends the dialog, at once
  // or, for a network port set up on its own thread, once that has failed.
  handshake.Start(comPort, deviceId);
}

void CConnectDlg::OnCancel() {
  // Cancelled mid-handshake: nothing of this connection may outlive the dialog, or the main window
  // would show "Connect" while an ID is still set and "Connect" would then do nothing. The
  // abandoned handshake ends the dialog itself.
  handshake.Abandon();
  if (!HasEnded()) EndDialog(win::IDCANCEL);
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
