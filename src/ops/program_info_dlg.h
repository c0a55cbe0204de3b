// Editing a PC-side program before it is restored or stored: a double click on a line of list
// 1010 opens "Program Information Edit" (template 134) for that program.
//
// The dialog changes the program's name, recall lock and protection; nothing is sent to the
// processor. OK rewrites the program's record on the PC side, and the double-click handler carries
// the same values into the program's data block (which is what a restore or a store sends and a
// saved backup file holds) and renders the line again:
//   offset 4, 2 characters   recallLock as "%02X"         (255 set, 0 clear)
//   offset 6, 2 characters   overwriteAllowed as "%02X"   (0 protected, 255 not)
//   offset 20, 21 characters the name
// Program 01, the fixed program, keeps its name and protection: the name and both protection
// buttons are disabled, and only its recall-lock characters are rewritten.
//
// The name takes at most 21 characters from blank (0x20) to "}" (0x7D) except "(", which opens
// every frame of the line protocol. Anything else typed or pasted vanishes at once with the caret
// where it was; a longer text is cut to 21. OK fills a shorter name with full stops, because the
// name is a fixed-width field of the program's data.
//
// A program that is not used opens nothing, and neither does a double click while a sequence
// runs: a restore or a store under way would send the program half edited.
#pragma once

#include <string>
#include <string_view>

#include "ops/context.h"
#include "platform/win/dialog.h"
#include "res/resource.h"

namespace ops {

namespace program_info_id {
constexpr int Name = res::IDC_PROGRAM_NAME;
constexpr int RecallLockClear = res::IDC_RECALL_LOCK_CLEAR;  // starts the group; "Set" is 1020
constexpr int RecallLockSet = res::IDC_RECALL_LOCK_SET;
constexpr int ProtectionClear = res::IDC_PROTECTION_CLEAR;  // starts the group; "Set" is 1022
constexpr int ProtectionSet = res::IDC_PROTECTION_SET;
}  // namespace program_info_id

// What an edit sets: the name (at most 21 accepted characters; OK fills a shorter one with full
// stops), the recall lock and the protection.
struct ProgramEdit {
  std::string name;
  bool recallLock = false;
  bool protect = false;
};

// `typed` as the name box takes it: the refused characters dropped, cut to 21.
std::string AcceptedName(std::string_view typed);

// Writes `edit` into program `program`'s record and data block of `side` (program 01 keeps its
// name and protection). Its line is the caller's to render again.
void ApplyProgramEdit(data::PcSide& side, int program, const ProgramEdit& edit);

class CProgramInfoDlg : public win::CDialog {
 public:
  CProgramInfoDlg(Context& context, int program);

  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnOK() override;
  void OnNameChanged();  // EN_CHANGE of edit 1000

  Context& ctx;
  int editedProgram;          // 0 to 50
  std::string nameText;       // at most 21 characters
  int recallLockChoice = -1;  // 0 "Clear" (1021), 1 "Set" (1020)
  int protectionChoice = -1;  // 0 "Clear" (1023), 1 "Set" (1022)
  ProgramEdit edit;           // what OK set
  win::Control* nameEdit = nullptr;
};

// The double click on list 1010.
void OnPcListDoubleClick(Context& ctx);

}  // namespace ops
