#include "app/connect_dlg.h"

#include <string>

#include "app/backup_dlg.h"
#include "app/window_questions.h"
#include "ops/link_session.h"
#include "ops/texts.h"
#include "res/templates.h"

namespace app {

namespace {

constexpr int kPortCount = 4;
constexpr int kIdCount = 99;

}  // namespace

CConnectDlg::CConnectDlg(CBackupDlg& main, int port, int id)
    : win::CDialog(main.host(), res::ConnectDialogTemplate()),
      comPort(port),
      deviceId(id),
      main_(main) {}

CConnectDlg::~CConnectDlg() {
  if (main_.answer == this) main_.answer = nullptr;
}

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
    const std::string label = main_.PortLabel(n);
    portCombo->AddString(ops::FormatNumber(ops::kComPortFormat, n) +
                         (label.empty() ? "" : "  " + label));
  }
  idList->ResetContent();
  for (int n = 1; n <= kIdCount; ++n) idList->AddString(ops::FormatNumber(ops::kDeviceIdFormat, n));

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
  main_.state.SavedDeviceId = deviceId;
  main_.state.SavedComPort = comPort;
  // A port that will not open ends the dialog, at once or, for a network port set up on its own
  // thread, once that has failed.
  main_.answer = this;
  main_.desk.Connect(comPort, deviceId);
}

void CConnectDlg::OnCancel() {
  // Cancelled mid-handshake: nothing of this connection may outlive the dialog, or the main window
  // would show "Connect" while an ID is still set and "Connect" would then do nothing. The
  // cancelled connect ends the dialog itself.
  main_.desk.CancelConnect();
  if (!HasEnded()) EndDialog(win::IDCANCEL);
}

void CConnectDlg::Connected() {
  main_.answer = nullptr;
  EndDialog(win::IDOK);
}

void CConnectDlg::Ended(const ops::Outcome& outcome) {
  main_.answer = nullptr;
  // Why the port would not open is the main dialog's box, the window that owns the link.
  if (!outcome.portError.empty()) {
    main_.MessageBox(outcome.portError, devlink::kPortErrorCaption,
                     win::MB_OK | win::MB_ICONWARNING);
  }
  if (!outcome.text.empty()) {
    const ops::ProcessState& s = main_.state;
    MessageBox(ConnectFailureText(outcome, s.CurrentComPort, s.CurrentDeviceId,
                                  main_.PortLabel(s.CurrentComPort), main_.port.LineFailure()),
               BoxType(outcome.box));
  }
  if (!HasEnded()) EndDialog(win::IDCANCEL);
}

std::string ConnectFailureText(const ops::Outcome& outcome, int comPort, int deviceId,
                               const std::string& portLabel, const std::string& lineFailure) {
  std::string box = outcome.text;
  if (outcome.silentSeconds > 0 && lineFailure.empty()) {
    box += ops::FormatNumber("\nNo answer from ID %02d", deviceId) +
           ops::FormatNumber(" on COM %d", comPort) +
           (portLabel.empty() ? "" : " (" + portLabel + ")") +
           ops::FormatNumber(" within %d s: check the ID, the power and the cable.",
                             outcome.silentSeconds);
  }
  return box;
}

}  // namespace app
