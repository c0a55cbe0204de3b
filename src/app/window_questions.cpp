/*
 * Puts the questions to the operator as modal boxes and dialogs and turns the result into a plain
 * answer: IDOK goes on, and another result declines. owner_() is called anew for each question
 * that shows something, so the box belongs to the window waiting at that moment. Outcomes are
 * shown by WindowEvents, which keeps one fixed owner and gets its box type from BoxType.
 */
#include "app/window_questions.h"

#include "app/overwrite_dlg.h"
#include "ops/context.h"
#include "ops/download.h"
#include "ops/restore.h"
#include "ops/texts.h"

namespace app {

using ops::choice::kCancel;
using ops::choice::kOverwrite;

namespace {
// The notice of the two long runs: OK and Cancel, Cancel the default.
bool Notice(win::CDialog& owner, const char* text) {
  return owner.MessageBox(text, win::MB_OKCANCEL | win::MB_ICONINFORMATION | win::MB_DEFBUTTON2) ==
         win::IDOK;
}

const char kBackupSaveFilter[] = "KXR-D700 BackUpData(*.kxb)|*.kxb||";
const char kProgramSaveFilter[] = "KXR-D700 Data(*.kxd)|*.kxd||";

// Gives the part after the last slash: "/data/a.kxb" becomes "a.kxb". A path without a slash comes
// back whole, and one ending in a slash gives an empty name.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// The icon is one value within kIconMask, so it is compared as a whole, while kPathText is a
// separate bit that can join any icon. An icon value not listed here gives a plain OK box.
unsigned BoxType(unsigned outcomeBox) {
  unsigned type = win::MB_OK;
  switch (outcomeBox & ops::box::kIconMask) {
    case ops::box::kInformation:
      type |= win::MB_ICONINFORMATION;
      break;
    case ops::box::kWarning:
      type |= win::MB_ICONWARNING;
      break;
    default:
      break;
  }
  if ((outcomeBox & ops::box::kPathText) != 0) type |= win::MB_PATHTEXT;
  return type;
}

bool WindowQuestions::ConfirmBackUpAll() { return Notice(owner_(), ops::kBackUpAllNotice); }

bool WindowQuestions::ConfirmRestore() { return Notice(owner_(), ops::kRestoreNotice); }

bool WindowQuestions::ConfirmDelete() {
  return owner_().MessageBox(ops::kDeleteQuestion, win::MB_OKCANCEL | win::MB_ICONQUESTION |
                                                       win::MB_DEFBUTTON2) == win::IDOK;
}

int WindowQuestions::AskOverwrite(int slot, const std::string& name) {
  int answer = 0;
  COverwriteDlg dlg(owner_().host(), answer);
  dlg.slotNumber = slot;
  dlg.slotName = name;
  // Escape and the close box cancel, as the Cancel button does.
  if (dlg.DoModal() != win::IDOK) return kCancel;
  return answer;
}

// Shows no box and gives the go-ahead whatever the slot, so the caller continues without the
// operator being asked.
int WindowQuestions::AskDeleteProtected(int, const std::string&) { return kOverwrite; }

bool WindowQuestions::ConfirmReplaceSlot(int, const std::string&) {
  // OK is the default button here, unlike in the other confirmations, so Enter alone agrees to the
  // replacement.
  return owner_().MessageBox(ops::kReplaceQuestion, win::MB_OKCANCEL | win::MB_ICONQUESTION |
                                                        win::MB_DEFBUTTON1) == win::IDOK;
}

std::optional<ops::Questions::FileChoice> WindowQuestions::FileToSave(FileKind kind) {
  const bool backup = kind == FileKind::Backup;
  win::FileDialogRequest request;
  request.open = false;
  request.filter = backup ? kBackupSaveFilter : kProgramSaveFilter;
  request.defaultExtension = backup ? "kxb" : "kxd";
  request.initialFileName = backup ? state_.LastBackupPath : state_.LastProgramPath;
  // No overwrite prompt is requested from the file dialog, since ConfirmReplaceFile asks that
  // question separately.
  request.flags = win::OFN_HIDEREADONLY | win::OFN_NONETWORKBUTTON | win::OFN_LONGNAMES;
  request.owner = &owner_();
  const std::optional<win::FileDialogResult> result = owner_().host().AskFile(request);
  if (!result) return std::nullopt;
  // The caller gets a name even when the dialog returns only a path.
  return FileChoice{result->path,
                    result->fileName.empty() ? NameOf(result->path) : result->fileName};
}

bool WindowQuestions::ConfirmReplaceFile(const std::string& path) {
  return owner_().MessageBox(ops::AlreadyExistsText(path), win::MB_OKCANCEL | win::MB_ICONQUESTION |
                                                               win::MB_DEFBUTTON2 |
                                                               win::MB_PATHTEXT) == win::IDOK;
}

void WindowEvents::Ended(const ops::Outcome& outcome) {
  if (!outcome.text.empty()) owner_.MessageBox(outcome.text, BoxType(outcome.box));
}

}  // namespace app
