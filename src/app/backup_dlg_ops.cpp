// The device operations as the main dialog reaches them: the button handlers that start them, the
// Disconnect dialog of the close path. The operations themselves live in ops/.
#include <ctime>

#include "app/backup_dlg.h"
#include "app/snapshot.h"
#include "ops/connect_dlg.h"
#include "ops/disconnect_dlg.h"
#include "ops/link_session.h"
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

void CBackupDlg::LineGone() {
  // A handshake or list read that lost the line has dropped it already.
  if (state.CurrentDeviceId == 0) return;
  ops::DropLink(ctx);
  ops::ShowDisconnected(ctx);
  ClearLines(ops::Side::Device);
  ApplyEnabling();
}

void MainEvents::Ended(const ops::Outcome& outcome) {
  // The window behind the box already shows the link dropped, as the box's "connect again" says.
  if (outcome.end == ops::End::LineLost) dialog_.LineGone();
  dialog_.windowEvents.Ended(outcome);
}

void MainEvents::Program(const ops::ProgramEvent& event) { dialog_.windowEvents.Program(event); }

void CBackupDlg::OnConnect() { ops::OnConnect(ctx, programList); }

void CBackupDlg::OnDisconnect() { ops::OnDisconnect(ctx); }

void CBackupDlg::OnBackUpAll() { download.OnBackUpAll(); }

void CBackupDlg::OnSaveProgramFile() { download.OnSaveProgramFile(); }

void CBackupDlg::OnRestoreAll() {
  if (state.RestoreSnapshot != 1) return restore.OnRestoreAll();
  // Snapshot=1: what the processor holds is backed up first, so that the restore can be undone.
  if (!restore.Offered()) return;
  const std::string path = DefaultSnapshotPath(state.CurrentDeviceId, std::time(nullptr));
  std::string why;
  if (!MakeFoldersFor(path, why)) {
    MessageBox(std::string(ops::kSnapshotFailed) + "\n\n" + why, win::MB_OK | win::MB_ICONWARNING);
    return;
  }
  desk.RestoreAll(path);
}

void CBackupDlg::OnStoreOne() { ops::OnStoreOne(ctx, programList); }

void CBackupDlg::OnPcListDoubleClick() { ops::OnPcListDoubleClick(ctx); }

}  // namespace app
