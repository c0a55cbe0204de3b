// The device operations as the main dialog reaches them: the button handlers that start them, the
// Disconnect dialog of the close path. The operations themselves live in ops/.
#include "app/backup_dlg.h"
#include "ops/connect_dlg.h"
#include "ops/disconnect_dlg.h"
#include "ops/program_info_dlg.h"
#include "ops/program_list.h"
#include "ops/store_dlg.h"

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

void CBackupDlg::OnRestoreAll() { restore.OnRestoreAll(); }

void CBackupDlg::OnStoreOne() { ops::OnStoreOne(ctx, programList); }

void CBackupDlg::OnPcListDoubleClick() { ops::OnPcListDoubleClick(ctx); }

}  // namespace app
