#include "app/backup_app.h"

#include <utility>

namespace app {

CBackupApp::CBackupApp(win::Host& host, MainDialogServices services, std::string profilePath)
    : win::CWinApp(host), services_(std::move(services)) {
  state.profilePath = std::move(profilePath);
}

win::BOOL CBackupApp::InitInstance() {
  // The 3-D look of controls is what every Linux toolkit draws anyway: nothing to switch on.
  CBackupDlg dialog(host(), state, services_);
  mainWindow = mainDialog_ = &dialog;
  dialog.DoModal();
  mainWindow = mainDialog_ = nullptr;
  return win::FALSE;
}

}  // namespace app
