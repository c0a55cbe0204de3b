// The device operations as the main dialog reaches them: the button handlers that start them, the
// Disconnect dialog of the close path, and the registration of their step handlers with the
// engine's dispatcher. The operations themselves live in ops/.
//
// Not built yet: connect and disconnect, the program-list read, the downloads, restore, store and
// the program information edit. Until they are, their handlers do nothing at all; none of them
// pretends to have done its work.
#include "app/backup_dlg.h"

namespace app {

void CBackupDlg::RegisterSteps() {
  // Not built yet: the operations register their step handlers here, e.g.
  //   engine.steps.Register(devlink::StepOrder::Download, [this](int id) { ... });
}

int CBackupDlg::RunDisconnectDialog() {
  // Not built yet: the Disconnect dialog (template 175). Until it exists, nothing can connect, so
  // the close path never reaches this; answering Cancel keeps the window open and connected.
  return win::IDCANCEL;
}

void CBackupDlg::OnConnect() {
  // Not built yet: the Connect dialog and the handshake.
}

void CBackupDlg::OnDisconnect() {
  // Not built yet: the Disconnect dialog started by "Disconnect".
}

void CBackupDlg::OnBackUpAll() {
  // Not built yet: "Back up (all) >>".
}

void CBackupDlg::OnSaveProgramFile() {
  // Not built yet: the download of one program for "> Save as *.kxd", ending in WriteProgramFile.
}

void CBackupDlg::OnRestoreAll() {
  // Not built yet: "<< Restore (all)".
}

void CBackupDlg::OnStoreOne() {
  // Not built yet: the Store (1) dialog.
}

void CBackupDlg::OnPcListDoubleClick() {
  // Not built yet: the Program Information Edit dialog.
}

}  // namespace app
