// The device operations as the main dialog reaches them: the button handlers that start them, the
// Disconnect dialog of the close path, and the registration of their step handlers with the
// engine's dispatcher. The operations themselves live in ops/.
//
// Not built yet: the downloads, restore, store and the program information edit. Until they are,
// their handlers do nothing at all; none of them pretends to have done its work.
#include "app/backup_dlg.h"
#include "ops/connect_dlg.h"
#include "ops/disconnect_dlg.h"
#include "ops/program_list.h"

namespace app {

void CBackupDlg::RegisterSteps() {
  engine.steps.Register(devlink::StepOrder::ProgramList,
                        [this](int id) { return ops::ProgramListStep(*this, id); });
  engine.steps.Register(devlink::StepOrder::ProgramRefresh,
                        [this](int id) { return ops::ProgramRefreshStep(*this, id); });
}

int CBackupDlg::RunDisconnectDialog() { return ops::RunDisconnectDialog(*this); }

void CBackupDlg::OnConnect() { ops::OnConnect(*this); }

void CBackupDlg::OnDisconnect() { ops::OnDisconnect(*this); }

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
