// The "Over Write information" dialog (template 130): during a restore, a program that is in use
// and protected on the processor is not overwritten without asking. The dialog names the program
// and records the answer; the restore that asked acts on it.
//
//   "overwrite"      (OK, Enter on it)          1   overwrite this program         → IDOK
//   "overwrite all"  (1005)                    -1   this and every later one       → IDOK
//   "skip"           (1001)                     2   leave this program as it is    → IDOK
//   "cancel"         (Cancel, Esc, close box)  99   stop the restore               → IDCANCEL
#pragma once

#include <string>

#include "ops/context.h"
#include "platform/win/dialog.h"

namespace ops {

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

// The processor-side name of a record as the dialog shows it: its 21 characters, cut at a zero
// byte if one comes earlier.
std::string DeviceProgramName(const data::ProgramRecord& record);

}  // namespace ops
