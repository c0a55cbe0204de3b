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

}  // namespace ops
