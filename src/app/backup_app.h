// CBackupApp: the application object. It runs the main dialog modally from start to exit and has no
// message loop of its own, so the process ends when the main dialog closes.
//
// It owns the process-wide state and hands it to the dialog with the line to the processor; a test
// builds one with a TestHost and the simulator's device.
#pragma once

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "platform/win/dialog.h"

namespace app {

class CBackupApp : public win::CWinApp {
 public:
  // `profilePath` is the settings file (profile::DefaultPath("d700bk") in the product).
  CBackupApp(win::Host& host, MainDialogServices services, std::string profilePath);

  // Runs the main dialog; FALSE, so that the application ends with it.
  win::BOOL InitInstance() override;
  // The main dialog while it runs (mainWindow, as its own type); nullptr before and after.
  CBackupDlg* MainDialog() const { return mainDialog_; }

  ProcessState state;

 private:
  MainDialogServices services_;
  CBackupDlg* mainDialog_ = nullptr;
};

}  // namespace app
