#include "ops/questions.h"

#include "ops/context.h"
#include "ops/download.h"
#include "ops/overwrite_dlg.h"
#include "ops/restore.h"
#include "platform/win/dialog.h"

namespace ops {

namespace {
// The notice of the two long runs: OK and Cancel, Cancel the default.
bool Notice(win::CDialog& owner, const char* text) {
  return owner.MessageBox(text, win::MB_OKCANCEL | win::MB_ICONINFORMATION | win::MB_DEFBUTTON2) ==
         win::IDOK;
}
}  // namespace

bool WindowQuestions::ConfirmBackUpAll() { return Notice(owner_, kBackUpAllNotice); }

bool WindowQuestions::ConfirmRestore() { return Notice(owner_, kRestoreNotice); }

bool WindowQuestions::ConfirmDelete() {
  return owner_.MessageBox(kDeleteQuestion, win::MB_OKCANCEL | win::MB_ICONQUESTION |
                                                win::MB_DEFBUTTON2) == win::IDOK;
}

int WindowQuestions::AskOverwrite(int slot, const std::string& name) {
  int answer = 0;
  COverwriteDlg dlg(owner_.host(), answer);
  dlg.slotNumber = slot;
  dlg.slotName = name;
  // Escape and the close box cancel, as the Cancel button does.
  if (dlg.DoModal() != win::IDOK) return choice::kCancel;
  return answer;
}

}  // namespace ops
