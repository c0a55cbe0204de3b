// "Program Information Edit" (template 134): the main window's edit of a PC-side program before
// it is restored or stored, opened by a double click (or F2) on a line of list 1010. What OK sets
// is handed to the desk (ops::Desk::Edit, ops/program_edit.h says what an edit changes).
//
// Program 01, the fixed program, keeps its name and protection: the name and both protection
// buttons are disabled.
//
// The name box takes at most 21 characters from blank (0x20) to "}" (0x7D) except "(" (ops::
// NameRefuses). Anything else typed or pasted vanishes at once with the caret where it was; a
// longer text is cut to 21.
//
// A program that is not used opens nothing, and neither does a double click while a sequence
// runs: a restore or a store under way would send the program half edited.
#pragma once

#include <string>

#include "ops/process_state.h"
#include "ops/program_edit.h"
#include "platform/win/dialog.h"
#include "res/resource.h"

namespace app {

namespace program_info_id {
constexpr int Name = res::IDC_PROGRAM_NAME;
constexpr int RecallLockClear = res::IDC_RECALL_LOCK_CLEAR;  // starts the group; "Set" is 1020
constexpr int RecallLockSet = res::IDC_RECALL_LOCK_SET;
constexpr int ProtectionClear = res::IDC_PROTECTION_CLEAR;  // starts the group; "Set" is 1022
constexpr int ProtectionSet = res::IDC_PROTECTION_SET;
}  // namespace program_info_id

class CProgramInfoDlg : public win::CDialog {
 public:
  // Edits PC program `program` of `state`.
  CProgramInfoDlg(win::Host& host, const ops::ProcessState& state, int program);

  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnOK() override;
  void OnNameChanged();  // EN_CHANGE of edit 1000

  const ops::ProcessState& state;
  int editedProgram;          // 0 to 50
  std::string nameText;       // at most 21 characters
  int recallLockChoice = -1;  // 0 "Clear" (1021), 1 "Set" (1020)
  int protectionChoice = -1;  // 0 "Clear" (1023), 1 "Set" (1022)
  ops::ProgramEdit edit;      // what OK set
  win::Control* nameEdit = nullptr;
};

}  // namespace app
