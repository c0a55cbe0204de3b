#include "ops/disconnect_dlg.h"

#include "app/backup_dlg.h"
#include "link/command_set.h"
#include "ops/link_session.h"
#include "res/templates.h"

namespace ops {

CDisconnectDlg::CDisconnectDlg(app::CBackupDlg* main)
    : win::CDialog(main->host(), res::DisconnectDialogTemplate()), mainDialog(main) {}

void CDisconnectDlg::OnOK() {
  if (started == 1) return;
  started = 1;
  SetTimer(disconnect_timer::SendBye, kStepPeriodMs);
}

void CDisconnectDlg::OnCancel() {
  if (started == 1) return;  // the goodbye is under way: it must end before the dialog does
  started = 1;
  EndDialog(win::IDCANCEL);
}

void CDisconnectDlg::OnTimer(int id) {
  devlink::Engine& engine = mainDialog->engine;
  switch (id) {
    case disconnect_timer::SendBye:
      KillTimer(id);
      // Refused only when no processor is connected, and then there is nobody to tell.
      engine.SendCommand(devlink::cmd::bye);
      SetTimer(disconnect_timer::WaitBye, kStepPeriodMs);
      break;

    case disconnect_timer::WaitBye: {
      if (engine.receiveState.done != 1) return;
      KillTimer(id);
      const bool acknowledged = engine.receiveState.success == 1;
      DropLink(*mainDialog);
      if (!acknowledged) MessageBox(kDisconnectNotCompleted, win::MB_OK | win::MB_ICONWARNING);
      EndDialog(win::IDOK);
      break;
    }

    default:
      break;
  }
}

void OnDisconnect(app::CBackupDlg& main) {
  if (main.state.CurrentDeviceId == 0) return;
  CDisconnectDlg dlg(&main);
  main.disconnectButton->EnableWindow(false);
  if (dlg.DoModal() == win::IDOK) {
    for (win::Control* edit : {main.comPortEdit, main.deviceIdEdit, main.deviceInfoBox}) {
      edit->SetWindowText(" ");
    }
    main.deviceList->ResetContent();
    main.disconnectButton->EnableWindow(false);
    main.connectButton->EnableWindow(true);
    main.EnableBackupButtons(false);
    main.EnableRestoreButtons(false);
  } else {
    main.connectButton->EnableWindow(false);
    main.disconnectButton->EnableWindow(true);
  }
}

int RunDisconnectDialog(app::CBackupDlg& main) {
  CDisconnectDlg dlg(&main);
  return dlg.DoModal();
}

}  // namespace ops
