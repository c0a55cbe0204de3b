// The desk's questions and events as the main window answers and shows them: message boxes with
// the tool's texts, buttons and default buttons, the "Over Write information" dialog, the file
// dialogs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ops/outcome.h"
#include "ops/process_state.h"
#include "ops/questions.h"
#include "platform/win/dialog.h"

namespace app {

// The box type (win::MB_*) of an outcome's text: OK, with the icon and flags ops::box names.
unsigned BoxType(unsigned outcomeBox);

// The questions as boxes and dialogs of `owner()`: the main dialog, or the dialog of the window
// that waits for the call that asks (the Store dialog's replace question).
class WindowQuestions : public ops::Questions {
 public:
  // The file dialogs start at the files last used (`state`).
  WindowQuestions(std::function<win::CDialog&()> owner, const ops::ProcessState& state)
      : owner_(std::move(owner)), state_(state) {}

  bool ConfirmBackUpAll() override;
  bool ConfirmRestore() override;
  bool ConfirmDelete() override;
  int AskOverwrite(int slot, const std::string& name) override;
  int AskDeleteProtected(int slot, const std::string& name) override;
  bool ConfirmReplaceSlot(int slot, const std::string& holds) override;
  std::optional<FileChoice> FileToSave(FileKind kind) override;
  bool ConfirmReplaceFile(const std::string& path) override;

 private:
  std::function<win::CDialog&()> owner_;
  const ops::ProcessState& state_;
};

// How the main dialog tells of a run's end: its text in a message box of `owner`, with the
// outcome's icon and flags under an OK button; nothing when there is no text.
class WindowEvents : public ops::Events {
 public:
  explicit WindowEvents(win::CDialog& owner) : owner_(owner) {}
  void Ended(const ops::Outcome& outcome) override;

 private:
  win::CDialog& owner_;
};

}  // namespace app
