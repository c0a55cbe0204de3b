// The "Over Write information" dialog (template 130): the main window's answer to the restore's
// question (Questions::AskOverwrite) before it overwrites a program that is in use and protected
// on the processor. The dialog names the program and records the answer (ops::choice); the
// restore acts on it.
//
//   "overwrite"      (OK, Enter on it)          1   overwrite this program         → IDOK
//   "overwrite all"  (1005)                    -1   this and every later one       → IDOK
//   "skip"           (1001)                     2   leave this program as it is    → IDOK
//   "cancel"         (Cancel, Esc, close box)  99   stop the restore               → IDCANCEL
#pragma once

#include <string>

#include "platform/win/dialog.h"

namespace app {

class COverwriteDlg : public win::CDialog {
 public:
  // `answer` is where the buttons put the answer (one of choice::kOverwrite...).
  COverwriteDlg(win::Host& host, int& answer);

  win::BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnOverwriteAll();
  void OnSkip();

  int slotNumber = 0;
  std::string slotName;  // at most 21 characters

 private:
  void Answer(int value, int result);
  int& overwriteChoice_;
};

}  // namespace app
