// What the operations ask of the person at the desk, and what they tell of how a run went.
//
// The operations ask their questions here instead of opening boxes of their own, so that whoever
// drives them answers: the main dialog with the tool's own boxes and dialogs
// (app::WindowQuestions), the command line from its options. Each question is asked at the moment
// the run needs it, and the run waits for the answer; nothing else of the run changes with who
// answers.
#pragma once

#include <optional>
#include <string>

#include "ops/outcome.h"
#include "ops/process_state.h"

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
  // Program `slot`, which the restore deletes, is protected on the processor (`name`): one of
  // choice::kOverwrite (lift the protection and delete it), kSkip (leave it as it is) or kCancel
  // (stop the restore). The window deletes it, as it always has, without asking.
  virtual int AskDeleteProtected(int slot, const std::string& name) = 0;
  // Slot `slot` of the processor holds a program (`holds` names it) and the store would replace
  // it: true replaces it.
  virtual bool ConfirmReplaceSlot(int slot, const std::string& holds) = 0;

  // Where a save goes: a backup file (*.kxb) or the program file of one program (*.kxd).
  enum class FileKind { Backup, Program };
  struct FileChoice {
    std::string path;
    std::string name;  // the file name part, as the save dialog gave it
  };
  // The file to save into; nothing when the save is cancelled.
  virtual std::optional<FileChoice> FileToSave(FileKind kind) = 0;
  // `path` exists already: true replaces it.
  virtual bool ConfirmReplaceFile(const std::string& path) = 0;

 protected:
  ~Questions() = default;
};

}  // namespace ops
