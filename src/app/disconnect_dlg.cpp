#include "app/disconnect_dlg.h"

#include <string>

#include "app/backup_dlg.h"
#include "app/window_questions.h"
#include "ops/link_session.h"
#include "res/templates.h"

namespace app {

CDisconnectDlg::CDisconnectDlg(CBackupDlg& main, ops::Desk::ViewAfter view)
    : win::CDialog(main.host(), res::DisconnectDialogTemplate()), main_(main), view_(view) {}

CDisconnectDlg::~CDisconnectDlg() {
  if (main_.answer == this) main_.answer = nullptr;
}

void CDisconnectDlg::OnOK() {
  if (started == 1) return;
  started = 1;
  main_.answer = this;
  if (!main_.desk.Disconnect(view_) && main_.answer == this) {
    // Refused: nothing to say goodbye to, or another call runs.
    main_.answer = nullptr;
    EndDialog(main_.state.CurrentDeviceId == 0 ? win::IDOK : win::IDCANCEL);
  }
}

void CDisconnectDlg::OnCancel() {
  if (started == 1) return;  // the goodbye is under way: it must end before the dialog does
  started = 1;
  EndDialog(win::IDCANCEL);
}

void CDisconnectDlg::Ended(const ops::Outcome& outcome) {
  main_.answer = nullptr;
  // The first line is the tool's own; the second says what the user may wonder.
  if (outcome.end == ops::End::Failed) {
    MessageBox(
        outcome.text + "\nThe processor did not answer the goodbye; the link is closed anyway.",
        BoxType(outcome.box));
  }
  if (!HasEnded()) EndDialog(win::IDOK);
}

}  // namespace app
