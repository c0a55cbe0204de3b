#include "ops/link_session.h"

#include <cstdio>

#include "app/backup_dlg.h"

namespace ops {

std::string FormatNumber(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

void DropLink(app::CBackupDlg& main) {
  main.port.Close();
  main.state.CurrentDeviceId = 0;
}

void AbandonExchange(app::CBackupDlg& main) {
  main.KillTimer(devlink::kReceiveTimer);
  main.KillTimer(devlink::kDelayedSendTimer);
  main.engine.receiveState.success = 0;
  main.engine.receiveState.done = 1;
  main.host().SetWaitCursor(false);
}

}  // namespace ops
