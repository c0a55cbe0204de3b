// Editing a PC-side program at the desk: a double click on the PC list, the Program Information
// Edit dialog, and what the record, the data block, the list line and a saved backup file hold
// afterwards. Nothing goes to the processor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/program_info_dlg.h"
#include "res/resource.h"
#include "tests/ops/ops_fixture.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::OpsTest;
namespace idc = app::idc;
namespace pid = app::program_info_id;

std::string Padded(const std::string& name) { return sim::Pad(name, sim::kNameLength); }

// The result is always two upper-case digits, so 0 gives "00" and 255 gives "FF", matching how the
// flags are spelled in a data block. The three bytes hold the pair and its terminator; snprintf
// would cut a value above 255 to its first two digits.
std::string Hex(int value) {
  char pair[3];
  std::snprintf(pair, sizeof pair, "%02X", value);
  return pair;
}

// Types `text` at character position `at` of the name, as a person would.
void TypeAt(win::Control& edit, int at, const std::string& text) {
  // Equal start and end make an empty selection, so the replacement below inserts at the caret and
  // overwrites nothing.
  edit.SetEditSel(at, at);
  edit.UserReplaceSel(text);
}

void ExpectCaret(const win::Control& edit, int at) {
  // Starting from -1 makes the check fail if the control reports no position at all. Expecting the
  // same value at both ends also rules out a leftover selection.
  int start = -1, end = -1;
  edit.GetEditSel(start, end);
  EXPECT_EQ(start, at);
  EXPECT_EQ(end, at);
}

class ProgramInfoTest : public OpsTest {
 protected:
  // The demo programs as the PC side, opened from a backup file.
  void OpenPcSide() {
    const std::string path = File("pc.kxb");
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the open command reads it.
    std::ofstream(path, std::ios::binary) << testing_support::BackupOf(sim::DemoModel(1));
    host.OnFileDialog(path);
    Item(idc::FileOpen).UserClick();
    // A fatal failure here returns from this helper alone; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(host.ScriptDone());
  }
  std::string Block(int n) const { return std::string(state.pc.blocks[n].Text()); }
  std::string RecordName(int n) const {
    const data::ProgramRecord& r = state.pc.table[n];
    // The length is passed explicitly because the field may hold zero bytes. A slot that is not
    // used therefore compares as 21 zero bytes, not as an empty string.
    return std::string(r.programName, sizeof r.programName);
  }
};

struct EditRow {
  const char* name;
  int line;  // the line double-clicked
  // Before the double click (nullptr: the PC side as opened).
  std::function<void(app::ProcessState&)> arrange;
  // What the operator does in the dialog, ending with OK or Cancel; nullptr: no dialog opens.
  std::function<void(win::CDialog&)> act;
  // True when the row ends with OK, and then the block is expected to change. It is false both for
  // Cancel and for a line that opens no dialog.
  bool ok;
  // The record afterwards.
  int recallLock;
  // The two flags run in opposite directions: protection set is 0 here and shows as "P", while a
  // recall lock that is set is 255 and shows as "L".
  int overwriteAllowed;
  std::string programName;
  std::string listLine;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// message in place of the raw bytes of the struct.
void PrintTo(const EditRow& row, std::ostream* os) { *os << row.name; }

class ProgramInfoEditTest : public ProgramInfoTest,
                            public ::testing::WithParamInterface<EditRow> {};

TEST_P(ProgramInfoEditTest, ChangesTheRecordTheBlockAndTheLineOnTheOkOnly) {
  const EditRow& row = GetParam();
  Open();
  OpenPcSide();
  if (row.arrange) row.arrange(state);
  // Taken after the arrange step and before the double click, so the comparison at the end sees
  // what the dialog changed and nothing else.
  const std::string blockBefore = Block(row.line);
  // The count is relative because the main dialog is itself in the list by now.
  const size_t dialogs = host.DialogsOpened().size();
  // The answer has to be queued before the double click: the dialog has opened and ended by the
  // time that call returns. A row without an act queues nothing, and the unchanged count shows
  // that no dialog came.
  if (row.act) host.OnDialog(res::IDD_PROGRAM_INFO, row.act);

  Item(idc::PcList).UserDoubleClickLine(row.line);

  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(host.DialogsOpened().size(), dialogs + (row.act ? 1 : 0));
  const data::ProgramRecord& r = state.pc.table[row.line];
  EXPECT_EQ(r.recallLock, row.recallLock);
  EXPECT_EQ(r.overwriteAllowed, row.overwriteAllowed);
  EXPECT_EQ(RecordName(row.line), row.programName);
  EXPECT_EQ(Item(idc::PcList).GetText(row.line), row.listLine);

  // The block carries exactly the edited fields; program 01 only its recall lock.
  std::string block = blockBefore;
  if (row.ok) {
    // Each replacement is as long as what it replaces, so the later offsets hold. For program 07
    // with the recall lock set, the block's start goes from "070000FF" to "0700FFFF"; the name
    // takes positions 20 to 40.
    block.replace(4, 2, Hex(row.recallLock));
    if (row.line != 1) {
      block.replace(6, 2, Hex(row.overwriteAllowed));
      block.replace(20, 21, row.programName);
    }
  }
  EXPECT_EQ(Block(row.line), block);
  // The test never connects, so any frame in the log would mean that editing had reached for the
  // processor.
  EXPECT_TRUE(Frames().empty());
}

// Must stay above the table: objects in one source file are initialised in order, and the rows
// copy this string. The lambdas can read it without a capture because it has namespace scope.
const std::string kSnare = Padded("Gated Snare");

const EditRow kEditRows[] = {
    {"Line07SixCharactersAreFilledWithFullStops", 7, nullptr,
     [](win::CDialog& d) {
       EXPECT_EQ(d.GetWindowText(), "Program Information Edit");
       EXPECT_EQ(d.Item(pid::Name).GetWindowText(), kSnare);
       EXPECT_EQ(d.GetFocus(), &d.Item(win::IDOK));
       EXPECT_EQ(d.Item(pid::RecallLockClear).GetCheck(), 1);
       EXPECT_EQ(d.Item(pid::ProtectionClear).GetCheck(), 1);
       // Typing replaces the whole name. OK then fills it up: 6 characters and 15 full stops make
       // 21.
       d.Item(pid::Name).UserType("Snare1");
       d.Item(win::IDOK).UserClick();
     },
     true, 0, 255, "Snare1...............", " 07 :   :   :Snare1..............."},
    {"Line50TwentyOneCharactersStayAsTheyAre", 50, nullptr,
     [](win::CDialog& d) {
       d.Item(pid::Name).UserType("ABCDEFGHIJKLMNOPQRSTU");
       d.Item(win::IDOK).UserClick();
     },
     true, 0, 255, "ABCDEFGHIJKLMNOPQRSTU", " 50 :   :   :ABCDEFGHIJKLMNOPQRSTU"},
    {"ANotUsedLineOpensNothing", 8, nullptr, nullptr, false, 0, 0, std::string(21, '\0'),
     " 08 : ( not used )"},
    {"Program01ChangesItsRecallLockAlone", 1, nullptr,
     [](win::CDialog& d) {
       EXPECT_FALSE(d.Item(pid::Name).IsWindowEnabled());
       EXPECT_FALSE(d.Item(pid::ProtectionClear).IsWindowEnabled());
       EXPECT_FALSE(d.Item(pid::ProtectionSet).IsWindowEnabled());
       EXPECT_TRUE(d.Item(pid::RecallLockSet).IsWindowEnabled());
       // Program 01 has overwriteAllowed 0, so its protection shows as set although the operator
       // cannot change it.
       EXPECT_EQ(d.Item(pid::ProtectionSet).GetCheck(), 1);
       d.Item(pid::RecallLockSet).UserClick();
       d.Item(win::IDOK).UserClick();
     },
     true, 255, 0, Padded("Initial Data"), " 01 : L : P :" + Padded("Initial Data")},
    {"AnOpeningParenthesisVanishesAndTheCaretStays", 7, nullptr,
     [](win::CDialog& d) {
       win::Control& name = d.Item(pid::Name);
       TypeAt(name, 5, "(");
       EXPECT_EQ(name.GetWindowText(), kSnare);
       ExpectCaret(name, 5);
       // The name already fills its 21 characters, so the accepted bracket pushes the last one
       // out. That is why the row expects "[" and the first 20 characters of the old name.
       TypeAt(name, 0, "[");  // allowed
       d.Item(win::IDOK).UserClick();
     },
     true, 0, 255, "[" + kSnare.substr(0, 20), " 07 :   :   :[" + kSnare.substr(0, 20)},
    {"ATildeAndCharactersAboveItVanish", 7, nullptr,
     [](win::CDialog& d) {
       win::Control& name = d.Item(pid::Name);
       d.Item(pid::Name).UserType("Gated");
       // The upper limit lies between "}" (0x7D), accepted further down, and "~" (0x7E). Inserting
       // in the middle shows that the caret returns to where it was, not to the end.
       TypeAt(name, 2, "~");
       EXPECT_EQ(name.GetWindowText(), "Gated");
       ExpectCaret(name, 2);
       // A byte above 0x7F is negative where char is signed, so a plain comparison with the upper
       // limit would let it through.
       TypeAt(name, 5, "\xE9");
       TypeAt(name, 5, "\t");
       EXPECT_EQ(name.GetWindowText(), "Gated");
       ExpectCaret(name, 5);
       TypeAt(name, 5, "}");
       d.Item(win::IDOK).UserClick();
     },
     true, 0, 255, "Gated}...............", " 07 :   :   :Gated}..............."},
    {"ThirtyCharactersPastedAreCutTo21", 7, nullptr,
     [](win::CDialog& d) {
       win::Control& name = d.Item(pid::Name);
       // 0 to -1 selects the whole text, so the paste replaces the old name. Of its 30 characters
       // the first 21 stay, ending in "a", and the cut is visible before OK is pressed.
       name.SetEditSel(0, -1);
       name.UserReplaceSel("0123456789ABCDEFGHIJabcdefghij");
       EXPECT_EQ(name.GetWindowText(), "0123456789ABCDEFGHIJa");
       d.Item(win::IDOK).UserClick();
     },
     true, 0, 255, "0123456789ABCDEFGHIJa", " 07 :   :   :0123456789ABCDEFGHIJa"},
    {"ProtectionSetGives00", 7, nullptr,
     [](win::CDialog& d) {
       d.Item(pid::ProtectionSet).UserClick();
       d.Item(win::IDOK).UserClick();
     },
     true, 0, 0, kSnare, " 07 :   : P :" + kSnare},
    {"ProtectionClearGivesFF", 2, nullptr,
     [](win::CDialog& d) {
       EXPECT_EQ(d.Item(pid::ProtectionSet).GetCheck(), 1);
       d.Item(pid::ProtectionClear).UserClick();
       d.Item(win::IDOK).UserClick();
     },
     true, 0, 255, Padded("Large Concert Hall"), " 02 :   :   :" + Padded("Large Concert Hall")},
    {"RecallLockSetGivesFF", 7, nullptr,
     [](win::CDialog& d) {
       d.Item(pid::RecallLockSet).UserClick();
       d.Item(win::IDOK).UserClick();
     },
     true, 255, 255, kSnare, " 07 : L :   :" + kSnare},
    {"RecallLockClearGives00", 15, nullptr,
     [](win::CDialog& d) {
       EXPECT_EQ(d.Item(pid::RecallLockSet).GetCheck(), 1);
       d.Item(pid::RecallLockClear).UserClick();
       d.Item(win::IDOK).UserClick();
     },
     true, 0, 255, Padded("Tape Echo"), " 15 :   :   :" + Padded("Tape Echo")},
    {"OkWithoutAChangeFillsANameEndedByAZeroByte", 7,
     [](app::ProcessState& s) {
       data::ProgramRecord& r = s.pc.table[7];
       // Only the record is altered; the block keeps the old name. After OK both must hold "Snare"
       // and 16 full stops, so the dialog has to take the name from the record and write it back
       // even when nothing was typed.
       std::memset(r.programName, 0, sizeof r.programName);
       std::memcpy(r.programName, "Snare", 5);
     },
     [](win::CDialog& d) { d.Item(win::IDOK).UserClick(); }, true, 0, 255, "Snare................",
     " 07 :   :   :Snare................"},
    {"CancelChangesNothing", 7, nullptr,
     [](win::CDialog& d) {
       // All three fields are changed first, so a control that wrote straight through to the
       // record or the block would show up after Cancel.
       d.Item(pid::Name).UserType("Other");
       d.Item(pid::RecallLockSet).UserClick();
       d.Item(pid::ProtectionSet).UserClick();
       d.Item(win::IDCANCEL).UserClick();
     },
     false, 0, 255, kSnare, " 07 :   :   :" + kSnare},
};
// The row names become part of the test names, so they must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramInfoEditTest, ::testing::ValuesIn(kEditRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramInfoTest, ASavedBackupFileCarriesTheEditedNameAndFlags) {
  Open();
  OpenPcSide();
  host.OnDialog(res::IDD_PROGRAM_INFO, [](win::CDialog& d) {
    d.Item(pid::Name).UserType("Snare1");
    d.Item(pid::RecallLockSet).UserClick();
    d.Item(pid::ProtectionSet).UserClick();
    d.Item(win::IDOK).UserClick();
  });
  Item(idc::PcList).UserDoubleClickLine(7);

  const std::string saved = File("edited.kxb");
  host.OnFileDialog(saved);
  host.OnMessage("Completed.", win::IDOK);
  Item(idc::FileSaveAs).UserClick();
  ASSERT_TRUE(host.ScriptDone());

  // Program 07's line in the file: its own number, used, recall lock, protection, ..., the name.
  std::ifstream in(saved, std::ios::binary);
  std::string line07;
  for (std::string line; std::getline(in, line);) {
    // If no line starts with "07" the string stays empty and the size check below fails.
    if (line.compare(0, 2, "07") == 0) line07 = line;
  }
  // Fatal, because substr throws when its start lies past the end of a shorter line.
  ASSERT_EQ(line07.size(), data::kProgramDataLength);
  // Read in pairs: number 07, 00 for a slot in use, FF for the recall lock, 00 for protection set.
  EXPECT_EQ(line07.substr(0, 8), "0700FF00");
  EXPECT_EQ(line07.substr(20, 21), "Snare1...............");
  // Position 41 is the first one behind the name (20 + 21).
  EXPECT_EQ(line07.substr(41), sim::DataPayload(sim::DemoModel(1).slots[7]).substr(41))
      << "the rest of the program is as it was";

  // Opened again, the file gives the edited program back.
  host.OnFileDialog(saved);
  Item(idc::FileOpen).UserClick();
  EXPECT_EQ(Item(idc::PcList).GetText(7), " 07 : L : P :Snare1...............");
  EXPECT_EQ(state.pc.table[7].overwriteAllowed, 0);
}

// What an edit changed reaches the processor with the next restore: the name and both flags of a
// program, the recall lock of the fixed program.
class EditThenRestore : public testing_support::RestoreTest {};

TEST_F(EditThenRestore, TheRestoreSendsTheEditedNameAndFlags) {
  for (sim::Slot& s : processor.model().slots) s.overwriteAllowed = 0xff;  // nothing to ask
  OpenWith(testing_support::BackupOf(sim::DemoModel(1)));
  host.OnDialog(res::IDD_PROGRAM_INFO, [](win::CDialog& d) {
    d.Item(pid::Name).UserType("Snare1");
    d.Item(pid::RecallLockSet).UserClick();
    d.Item(pid::ProtectionSet).UserClick();
    d.Item(win::IDOK).UserClick();
  });
  // One scripted answer serves one dialog, so each double click follows its own answer; queued the
  // other way round, the dialog would open with nothing to answer it.
  Item(idc::PcList).UserDoubleClickLine(7);
  host.OnDialog(res::IDD_PROGRAM_INFO, [](win::CDialog& d) {
    d.Item(pid::RecallLockSet).UserClick();
    d.Item(win::IDOK).UserClick();
  });
  Item(idc::PcList).UserDoubleClickLine(1);
  ASSERT_TRUE(host.ScriptDone());
  RunRestore();

  const sim::Slot& seven = processor.model().slots[7];
  EXPECT_EQ(seven.name, "Snare1...............");
  EXPECT_NE(seven.recallLock, 0);
  EXPECT_TRUE(seven.IsProtected());
  // The expected values come from a freshly built demo model, since the restore has written to the
  // simulated processor's own.
  EXPECT_EQ(seven.info, sim::DemoModel(1).slots[7].info);
  EXPECT_NE(processor.model().slots[1].recallLock, 0);
  EXPECT_EQ(processor.model().slots[1].name, sim::DemoModel(1).slots[1].name);
  EXPECT_EQ(Item(idc::DeviceList).GetText(7), " 07 : L : P :Snare1...............");
}

TEST_F(ProgramInfoTest, DoesNotOpenWhileASequenceRuns) {
  app::CBackupDlg& d = Open();
  AnswerConnect(-1, 0);
  PressConnect();
  OpenPcSide();
  // The return value 1 confirms that the refresh has started. No virtual time is run before the
  // double click, so the sequence is still under way when the click arrives.
  ASSERT_EQ(d.programList.StartProgramRefresh(12), 1);
  const size_t dialogs = host.DialogsOpened().size();

  Item(idc::PcList).UserDoubleClickLine(7);
  EXPECT_EQ(host.DialogsOpened().size(), dialogs);

  RunUntilIdle();
  // The same click on the same line opens the dialog once the refresh is over, which shows that
  // the running sequence was what held it back. Escape ends the dialog without an edit.
  host.OnDialog(res::IDD_PROGRAM_INFO, [](win::CDialog& dlg) { dlg.UserPressEscape(); });
  Item(idc::PcList).UserDoubleClickLine(7);
  EXPECT_EQ(host.DialogsOpened().size(), dialogs + 1);
}

}  // namespace
