// The device operations as the main dialog reaches them: the button handlers that start them, the
// Disconnect dialog of the close path. The operations themselves live in ops/.
#include <ctime>

#include "app/backup_dlg.h"
#include "app/snapshot.h"
#include "ops/connect_dlg.h"
#include "ops/disconnect_dlg.h"
#include "ops/program_info_dlg.h"
#include "ops/program_list.h"
#include "ops/store_dlg.h"
#include "platform/serial/com_port_path.h"

namespace app {

std::string CBackupDlg::PortLabel(int comPort) {
  if (!services.portLabel) return "";
  const std::string label = services.portLabel(comPort);
  return label.empty() ? "(no device)" : label;
}

int CBackupDlg::RunDisconnectDialog() { return ops::RunDisconnectDialog(ctx); }

void CBackupDlg::OnConnect() { ops::OnConnect(ctx, programList); }

void CBackupDlg::OnDisconnect() { ops::OnDisconnect(ctx); }

void CBackupDlg::OnBackUpAll() { download.OnBackUpAll(); }

void CBackupDlg::OnSaveProgramFile() { download.OnSaveProgramFile(); }

void CBackupDlg::OnRestoreAll() {
  if (state.RestoreSnapshot != 1) return restore.OnRestoreAll();
  // Snapshot=1: what the processor holds is backed up first, so that the restore can be undone.
  if (!restore.Offered()) return;
  const std::string folder = SnapshotFolder();
  std::string why;
  if (!MakeFoldersFor(folder + "/", why)) {
    MessageBox(std::string(ops::kSnapshotFailed) + "\n\n" + why, win::MB_OK | win::MB_ICONWARNING);
    return;
  }
  const std::string path =
      FreeSnapshotPath(folder, serial::LineName(std::to_string(state.CurrentComPort)),
                       state.CurrentDeviceId, std::time(nullptr));
  if (auto problem = CannotWriteSnapshot(path)) {
    MessageBox(std::string(ops::kSnapshotFailed) + "\n\n" + *problem,
               win::MB_OK | win::MB_ICONWARNING);
    return;
  }
  desk.RestoreAll(path);
}

void CBackupDlg::OnStoreOne() { ops::OnStoreOne(ctx, programList); }

void CBackupDlg::OnPcListDoubleClick() { ops::OnPcListDoubleClick(ctx); }

}  // namespace app
