// The device operations as the main dialog reaches them: the button handlers that start them, the
// Disconnect dialog of the close path. The operations themselves live in ops/.
//
// Not built yet: the downloads, restore, store and the program information edit. Until they are,
// their handlers do nothing at all; none of them pretends to have done its work.
#include "app/backup_dlg.h"
#include "ops/connect_dlg.h"
#include "ops/disconnect_dlg.h"
#include "ops/program_list.h"

namespace app {

int CBackupDlg::RunDisconnectDialog() { return ops::RunDisconnectDialog(ctx); }

void CBackupDlg::OnConnect() { ops::OnConnect(ctx, programList); }

void CBackupDlg::OnDisconnect() { ops::OnDisconnect(ctx); }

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
