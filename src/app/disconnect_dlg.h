// The Disconnect dialog (template 175), "Are you sure you want to disconnect?": the main window's
// answer to the "Disconnect" button and to a close request while connected.
//
// OK asks the desk for the goodbye (ops::Desk::Disconnect); the dialog stays open until the desk
// tells its end, and ignores OK, Cancel and Esc meanwhile. Either way the link is closed and
// CurrentDeviceId is 0 when the dialog ends with OK: a processor that did not acknowledge is told
// so ("Disconnect Not Completed"). Cancel ends it at once and changes nothing.
#pragma once

#include "app/desk_answer.h"
#include "ops/desk.h"
#include "platform/win/dialog.h"

namespace app {

class CBackupDlg;

class CDisconnectDlg : public win::CDialog, private DeskAnswer {
 public:
  // `view`: what the goodbye leaves of the main window's device side.
  CDisconnectDlg(CBackupDlg& main, ops::Desk::ViewAfter view);
  ~CDisconnectDlg() override;

  void OnOK() override;
  void OnCancel() override;

  int started = 0;  // 1 once OK or Cancel was accepted

 private:
  win::CDialog& Window() override { return *this; }
  void Ended(const ops::Outcome& outcome) override;

  CBackupDlg& main_;
  ops::Desk::ViewAfter view_;
};

}  // namespace app
