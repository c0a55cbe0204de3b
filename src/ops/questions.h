// What the operations ask of the person at the desk, and what they tell of how a run went.
//
// The operations ask their questions here instead of opening boxes of their own, so that whoever
// drives them answers: the main dialog with the tool's own boxes and dialogs (WindowQuestions), the
// command line from its options. Each question is asked at the moment the run needs it, and the run
// waits for the answer; nothing else of the run changes with who answers.
#pragma once

#include <string>

namespace win {
class CDialog;
}

namespace ops {

class Questions {
 public:
  // "It will take a few minutes to download all program data." before "Back up (all) >>": true
  // goes on.
  virtual bool ConfirmBackUpAll() = 0;
  // The same notice before "<< Restore (all)  ".
  virtual bool ConfirmRestore() = 0;
  // "Data is not used.\nThis data Dalete OK?", once a restore, at the first program the PC side
  // marks as not used while the processor holds one: true deletes it and every later one.
  virtual bool ConfirmDelete() = 0;
  // Program `slot` is protected on the processor, which holds `name` there: one of
  // choice::kOverwrite, kOverwriteAll, kSkip, or kCancel (stop the restore).
  virtual int AskOverwrite(int slot, const std::string& name) = 0;

 protected:
  ~Questions() = default;
};

// The questions as the main dialog asks them: message boxes of `owner` with the tool's texts,
// buttons and default buttons, and the "Over Write information" dialog.
class WindowQuestions : public Questions {
 public:
  explicit WindowQuestions(win::CDialog& owner) : owner_(owner) {}

  bool ConfirmBackUpAll() override;
  bool ConfirmRestore() override;
  bool ConfirmDelete() override;
  int AskOverwrite(int slot, const std::string& name) override;

 private:
  win::CDialog& owner_;
};

}  // namespace ops
