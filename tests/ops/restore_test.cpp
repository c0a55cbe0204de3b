// "<< Restore (all)" against the simulated processor: the frames in order, the questions and
// messages, list 1004 line by line, and what the processor holds at the end.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "link/command_set.h"
#include "ops/download.h"
#include "ops/link_session.h"
#include "sim/model.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::BackupOf;
using testing_support::RestoreTest;
using testing_support::SameProgram;
namespace idc = app::idc;

// Template number of the overwrite question. The tests queue their answers to it with
// host.OnDialog, each of which presses a button in the dialog when it opens.
constexpr int kOverwriteDialog = 130;
// The two buttons of that question that have numbers of their own. Plain overwrite is win::IDOK
// there, and win::IDCANCEL stops the whole run.
constexpr int kOverwriteAllButton = 1005, kSkipButton = 1001;

// A PC side that differs from the demo processor in every program, with the current program
// recalled from slot 10.
sim::Model PcModel() {
  // Program 01 keeps what sim::FullModel gives it, because a restore sets no more than its recall
  // lock; the loop below therefore begins at 02.
  sim::Model pc = sim::FullModel(1);
  for (int i = 2; i <= sim::kLastSlot; ++i) {
    pc.slots[i].name = sim::Pad("PC copy " + std::to_string(i), sim::kNameLength);
    pc.slots[i].overwriteAllowed = 0xff;
  }
  // Block 00 is copied after the loop so that it carries the new name "PC copy 10". Its number is
  // then set to 10, which BackupOf writes as "--0a"; the tail cases search for exactly these
  // characters, and the tail must send "recall 10" because of it.
  pc.slots[0] = pc.slots[10];
  pc.slots[0].number = 10;
  pc.deviceInfo = sim::Pad("Restored rack", sim::kDeviceInfoLength);
  // BackupOf writes "Panel Lock = No" for 'E' and "Panel Lock = Yes" for anything else, so 'D'
  // gives the line that the tail cases erase.
  pc.panelLock = 'D';
  return pc;
}

// The text for a refusal that belongs to one program: the processor's error text, then the program
// in two digits. ErrorText(13, 5) ends in "\nProgramNo = 05".
std::string ErrorText(int number, int program) {
  std::string text;
  devlink::DeviceErrorText(number, text);
  char tail[32];
  std::snprintf(tail, sizeof tail, "\nProgramNo = %02d", program);
  return text + tail;
}

// A step's own failure text below the processor's error text.
std::string Refused(int number, const std::string& step) {
  // No program number is added here, unlike in ErrorText. Where one is expected, the caller puts
  // it into the step, as in "Program information read Err!\nProgramNo = 07".
  std::string text;
  devlink::DeviceErrorText(number, text);
  return text + "\n" + step;
}

// The last box of a run whose delete of program 20 failed for `why`.
std::string NotDeleted(const std::string& why) {
  // The number is fixed at 20 because RestoreSilentFailure, which uses this text, frees that one
  // slot on the PC side.
  return "Restoring Not Completed.\n\nThese programs could not be deleted:\nProgramNo = 20: " + why;
}

// The last box of a run that got to its end with `failed` on the way.
std::string NotCompleted(const std::string& failed) {
  // Expected when the tail was gone through to its end. A run that stops part way shows the
  // failure texts without this first line.
  return "Restoring Not Completed.\n\n" + failed;
}

// "overwrite all" → OverwriteAll, for the test names.
std::string CaseName(const char* text) {
  // GoogleTest takes only letters, digits and underscores in a test name, so each other character
  // is dropped and the next letter goes upper case: "no panel-lock state" becomes
  // NoPanelLockState. Two cases of one suite must not come down to the same name.
  std::string name;
  bool upper = true;
  for (const char* ch = text; *ch != '\0'; ++ch) {
    // std::isalnum and std::toupper are undefined for a negative char, so the character is made
    // unsigned first.
    const unsigned char u = static_cast<unsigned char>(*ch);
    if (std::isalnum(u) == 0) {
      // A digit passes through toupper unchanged but clears the flag as well: "block 00 names"
      // gives Block00Names.
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(u)) : *ch;
    upper = false;
  }
  return name;
}

// Base of the suites below. A test shapes the processor's model, opens a PC side made by BackupOf,
// presses the restore button through RunRestore and then compares frames, messages, lists and the
// model. OpenWith clears the frame log after connecting, so Frames() begins with the first frame
// of the run itself.
class RestoreAll : public RestoreTest {
 protected:
  // Takes the protection off every slot so that the run asks no overwrite question. Tests that
  // need a protected slot set it after this call, as this would undo it.
  void Unprotect() {
    for (sim::Slot& s : processor.model().slots) s.overwriteAllowed = 0xff;
  }
  // The run has ended and left a window that can be closed and used again.
  void ExpectAtRest(app::CBackupDlg& d) {
    // Called at the end of a test, whatever way the run ended: success, cancel, stop or failure
    // must all release the guard, the wait cursor and the controls.
    EXPECT_EQ(d.sequenceRunning, 0);
    EXPECT_FALSE(d.guard.Busy());
    EXPECT_TRUE(Item(idc::DeviceList).IsWindowEnabled());
    EXPECT_TRUE(Item(idc::PcList).GetSelItems().empty());
    EXPECT_FALSE(host.WaitCursorShown());
    EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
  }
  // The frames from the first "devinfset" on, which is the step that opens the tail. Without such
  // a frame the result is empty, which RestoreFailure uses to show that a stopped run sends no
  // tail.
  std::vector<std::string> TailFrames() const {
    std::vector<std::string> f = Frames();
    const auto at = std::find(f.begin(), f.end(), "devinfset");
    return at == f.end() ? std::vector<std::string>{} : std::vector<std::string>(at, f.end());
  }
};

TEST_F(RestoreAll, EveryProgramGoesBackInOrderAndTheProcessorHoldsThePcSide) {
  const sim::Model pc = PcModel();
  Unprotect();
  app::CBackupDlg& d = OpenWith(BackupOf(pc));
  ASSERT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
  RunRestore();

  // Two frames for each program, 102 in all: the write, then the re-read. Program 01 is fixed, so
  // its write is "rcallr 01" instead of "pdatset 01".
  std::vector<std::string> expected = ProgramFrames(0, 50);
  // The order matters: slot 10 is recalled first and block 00 is written after it, so that the
  // current program ends as the file's block 00, which the loop over the slots below checks from
  // 0.
  for (const char* f : {"devinfset", "plock", "recall 10", "pdatset 00"}) expected.push_back(f);
  EXPECT_EQ(Frames(), expected);
  const testing_support::MessageRecord& notice = host.Messages().front();
  EXPECT_EQ(notice.text, "It will take a few minutes to download all program data.");
  EXPECT_EQ(notice.icon, win::MB_ICONINFORMATION);
  // Cancel is the default, so pressing Enter on the notice does not start a run that writes to the
  // processor.
  EXPECT_EQ(notice.defaultButton, win::IDCANCEL);
  // The notice and the closing message. A further box would mean that the run had asked something
  // although no slot was protected or to be deleted.
  ASSERT_EQ(host.Messages().size(), 2u);
  EXPECT_EQ(host.LastMessage().text, "Restoring Completed.");
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONINFORMATION);

  const sim::Model& now = processor.model();
  for (int i = 0; i <= sim::kLastSlot; ++i) {
    if (i == 1) continue;  // the fixed program: only its recall lock is set
    EXPECT_TRUE(SameProgram(now.slots[i], pc.slots[i])) << "slot " << i;
  }
  EXPECT_EQ(now.slots[1].recallLock, pc.slots[1].recallLock);
  EXPECT_EQ(now.deviceInfo, pc.deviceInfo);
  EXPECT_EQ(now.panelLock, 'D');
  EXPECT_EQ(Item(idc::DeviceList).Lines(), ExpectedLines(51));
  // The box shows the lock state, derived from 'D', above the device information, and separates
  // them with the "\r\n" of an edit control.
  EXPECT_EQ(Item(idc::DeviceInfoBox).GetWindowText(),
            "Panel Lock = Yes\r\n" + std::string(pc.deviceInfo));
  ExpectAtRest(d);
}

// Snapshot=1 in [RESTORE]: the processor is backed up into the state folder first, without a
// question or a file dialog, and the restore follows from the PC side as it was.
TEST_F(RestoreAll, WithSnapshotTheProcessorIsBackedUpFirstAndTheRestoreFollows) {
  const sim::Model pc = PcModel();
  Unprotect();
  // Taken before the run, since the restore changes the very model it is made from. The snapshot
  // file must match it byte for byte.
  const std::string before = BackupOf(processor.model());
  // The setting is in the profile before the dialog is opened and the run started. The temporary
  // stream closes at the end of the statement, so the text is on disk by then.
  std::ofstream(state.profilePath) << "[RESTORE]\nSnapshot=1\n";
  // Points the state folder into the test's own directory, so that the snapshot lands there and
  // not in the state folder of the user running the tests. The variable is removed again after the
  // run.
  const std::string stateHome = dir + "/state";
  ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
  app::CBackupDlg& d = OpenWith(BackupOf(pc));
  RunRestore();
  ::unsetenv("XDG_STATE_HOME");

  const std::vector<std::string> frames = Frames();
  // An assertion that ends the test, because the next statements step 51 places into the vector.
  ASSERT_GE(frames.size(), 51u);
  EXPECT_EQ(std::count_if(frames.begin(), frames.begin() + 51,
                          [](const std::string& f) { return f.rfind("pdatget ", 0) == 0; }),
            51)
      << "the snapshot first";
  // The first 51 frames are taken over from the log, as their command was checked just above. What
  // follows must then be exactly the 102 program frames and the 4 of the tail, 157 in all, with
  // nothing between snapshot and restore.
  std::vector<std::string> expected(frames.begin(), frames.begin() + 51);
  for (const std::string& f : ProgramFrames(0, 50)) expected.push_back(f);
  for (const char* f : {"devinfset", "plock", "recall 10", "pdatset 00"}) expected.push_back(f);
  EXPECT_EQ(frames, expected);
  ASSERT_EQ(host.Messages().size(), 2u) << "the notice and the end, nothing between";
  EXPECT_EQ(host.LastMessage().text, "Restoring Completed.");
  EXPECT_TRUE(host.FileDialogs().size() == 1u) << "only File-Open's";

  std::vector<std::string> snapshots;
  // The iterator throws when the folder does not exist, so a run that made no snapshot fails here
  // already.
  for (const auto& e : std::filesystem::directory_iterator(stateHome + "/d700bk/snapshots")) {
    snapshots.push_back(e.path().string());
  }
  ASSERT_EQ(snapshots.size(), 1u);
  // Named as the command line names its snapshots: the line, the ID and the time.
  EXPECT_TRUE(std::regex_match(snapshots[0].substr(snapshots[0].rfind('/') + 1),
                               std::regex("COM[1-4]_ID-01-[0-9]{8}-[0-9]{6}\\.kxb")))
      << snapshots[0];
  std::ifstream in(snapshots[0], std::ios::binary);
  // Compared inside EXPECT_TRUE, so a mismatch prints a plain false and not two whole backup
  // files.
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == before);
  // The restore must write the file's programs, not the ones the snapshot has just read from the
  // processor; the names "PC copy n" tell them apart.
  for (int i = 2; i <= sim::kLastSlot; ++i) {
    EXPECT_TRUE(SameProgram(processor.model().slots[i], pc.slots[i])) << "slot " << i;
  }
  EXPECT_EQ(Item(idc::BackupName).GetWindowText(), "pc.kxb") << "the PC side is still the file";
  ExpectAtRest(d);
}

// A snapshot that ends early, stopped or failed, leaves the PC side as it was: still the file it
// was read from, under that file's name, and nothing is restored.
class RestoreSnapshotCut : public RestoreAll, public ::testing::WithParamInterface<bool> {};

TEST_P(RestoreSnapshotCut, LeavesThePcSideTheFileItWasReadFrom) {
  // True stops the snapshot from outside while it reads, false lets the processor fall silent
  // during it. Both must lead to the same PC side.
  const bool stopped = GetParam();
  Unprotect();
  std::ofstream(state.profilePath) << "[RESTORE]\nSnapshot=1\n";
  const std::string stateHome = dir + "/state";
  ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
  app::CBackupDlg& d = OpenWith(BackupOf(PcModel()));
  // The folder, the name and the lines are noted before the run, because the snapshot reads the
  // processor's programs in between and the PC side has to come back afterwards.
  const std::string folder = Item(idc::BackupDir).GetWindowText();
  ASSERT_EQ(Item(idc::BackupName).GetWindowText(), "pc.kxb");
  const std::vector<std::string> pcLines = Item(idc::PcList).Lines();
  // Counts the snapshot's read frames so far. It reads the log afresh on each call, so it can
  // serve as the condition of RunUntil as well as in the final check.
  auto reads = [this] {
    const std::vector<std::string> f = Frames();
    return std::count_if(f.begin(), f.end(),
                         [](const std::string& x) { return x.rfind("pdatget ", 0) == 0; });
  };
  if (!stopped) {
    // Programs 00 to 04 are answered and 05 is not, so six read frames go out: five with a reply
    // and one without.
    processor.faults().silentCommand = "pdatget";
    processor.faults().silentSlot = 5;
  }
  host.OnMessage("It will take a few minutes", win::IDOK);
  host.OnAnyMessage(win::IDOK);  // why no snapshot was made (a stop may say so too)
  Item(idc::RestoreAll).UserClick();
  if (stopped) {
    // Waits for the fifth read frame, that of program 04, and stops there. No sixth may follow,
    // hence 5 reads in this case against 6 in the failed one.
    host.RunUntil([&] { return reads() == 5; });
    d.desk.Stop();
  }
  RunUntilIdle();
  ::unsetenv("XDG_STATE_HOME");

  // Checked for the failure alone, because a stop may leave the queued answer unused.
  if (!stopped) {
    EXPECT_TRUE(host.ScriptDone()) << "the failure was shown";
  }
  EXPECT_EQ(reads(), stopped ? 5 : 6) << "the snapshot ended at program 05";
  const std::vector<std::string> f = Frames();
  EXPECT_EQ(std::count_if(f.begin(), f.end(),
                          [](const std::string& x) { return x.rfind("pdatset ", 0) == 0; }),
            0)
      << "nothing restored";
  EXPECT_EQ(Item(idc::BackupName).GetWindowText(), "pc.kxb")
      << "a " << (stopped ? "stopped" : "failed")
      << " snapshot made the PC side forget the name of the file it was read from";
  EXPECT_EQ(Item(idc::BackupDir).GetWindowText(), folder);
  EXPECT_EQ(Item(idc::PcList).Lines(), pcLines) << "the PC side is the file's again";
  ExpectAtRest(d);
}

// Bool() gives false and true, named Failed and Stopped.
INSTANTIATE_TEST_SUITE_P(Snapshot, RestoreSnapshotCut, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Stopped" : "Failed"; });

TEST_F(RestoreAll, TheCurrentAndTheFixedProgramAreNeverDeletedOrWritten) {
  sim::Model pc = PcModel();
  // A PC side without program 01 (a file without its line) says nothing about its recall lock.
  pc.slots[1].used = false;
  processor.model().slots[1].recallLock = 0xff;
  pc.slots[0].used = false;  // program 00 free on the PC side: skipped without a question
  std::string bytes = BackupOf(pc);
  // The header holds single hyphens only, so the first "--" is the one that opens block 00.
  const std::size_t zeroLine = bytes.find("--");
  // BackupOf writes block 00 whether or not slot 0 is in use, so it is blanked by hand. The
  // replacement has the same length and leaves the rest of the file in place.
  bytes.replace(zeroLine + 2, sim::kDataPayloadLength, std::string(sim::kDataPayloadLength, '\0'));
  const sim::Slot current = processor.model().slots[0];
  Unprotect();
  app::CBackupDlg& d = OpenWith(bytes);
  RunRestore();

  const std::vector<std::string> f = Frames();
  ASSERT_GE(f.size(), 3u);
  // Programs 00 and 01 are re-read for the list but get no write before it. Writing begins with
  // 02.
  EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 3),
            (std::vector<std::string>{"pinfget 00", "pinfget 01", "pdatset 02"}));
  EXPECT_EQ(processor.model().slots[1].recallLock, 0xff) << "left as the processor had it";
  EXPECT_TRUE(SameProgram(processor.model().slots[0], current));
  // An empty block 00 names no program: nothing is recalled or written back.
  EXPECT_EQ(TailFrames(), (std::vector<std::string>{"devinfset", "plock"}));
  EXPECT_EQ(host.MessageTexts().back(), "Restoring Completed.");
  ExpectAtRest(d);
}

// The answer to the single delete question, and whether slots 12, 20 and 33 must then be gone.
struct DeleteCase {
  int answer;
  bool deleted;
};

class RestoreDelete : public RestoreAll, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(RestoreDelete, OneQuestionPerRunDecidesEveryDelete) {
  const DeleteCase& c = GetParam();
  sim::Model pc = PcModel();
  // Free on the PC side but filled on the processor further down: these are the programs that the
  // question is about.
  for (int slot : {12, 20, 33}) pc.slots[slot].used = false;
  pc.slots[40].used = false;
  Unprotect();
  // MakeProgram replaces the whole slot, protection included, so the protection of 20 has to be
  // set after this loop and after Unprotect.
  for (int slot : {12, 20, 33}) processor.model().slots[slot] = sim::MakeProgram(slot, "Old", "");
  processor.model().slots[20].overwriteAllowed = 0;  // protected: lifted before the delete
  processor.model().slots[40].used = false;          // free on both sides: nothing to ask
  app::CBackupDlg& d = OpenWith(BackupOf(pc));
  RunRestore([&] { host.OnMessage("This data Dalete OK?", c.answer); });

  std::vector<std::string> texts = host.MessageTexts();
  // Three programs are to be deleted, yet the text may appear once. The count would be 3 if the
  // answer were not kept for the rest of the run.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Data is not used.\nThis data Dalete OK?"), 1);
  // Message 0 is the notice, so the question is message 1. Its default is Cancel, which deletes
  // nothing.
  EXPECT_EQ(host.Messages()[1].defaultButton, win::IDCANCEL);
  EXPECT_EQ(host.Messages()[1].icon, win::MB_ICONQUESTION);
  const std::vector<std::string> f = Frames();
  auto has = [&](const std::string& frame) {
    return std::find(f.begin(), f.end(), frame) != f.end();
  };
  for (int slot : {12, 20, 33}) {
    EXPECT_EQ(processor.model().slots[slot].used, !c.deleted) << slot;
    // The frame follows the answer exactly: sent for each of the three on OK, for none on Cancel.
    // All three numbers have two digits, so they need no padding.
    EXPECT_EQ(has("pgdell " + std::to_string(slot)), c.deleted) << slot;
    // List 1004 has one line per slot from 00 on, so the slot number is also the line index. After
    // Cancel the old program must still be listed.
    EXPECT_EQ(Item(idc::DeviceList).GetText(slot).find("( not used )") != std::string::npos,
              c.deleted);
  }
  // The protection of 20 is lifted only once the delete has been agreed to; after Cancel it is not
  // touched.
  EXPECT_EQ(has("pprt 20"), c.deleted);
  EXPECT_FALSE(has("pgdell 40"));
  EXPECT_EQ(host.MessageTexts().back(), "Restoring Completed.");
  ExpectAtRest(d);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreDelete,
                         ::testing::ValuesIn(std::vector<DeleteCase>{{win::IDOK, true},
                                                                     {win::IDCANCEL, false}}));

// Slots 5, 7 and 9 are protected, so answering one at a time takes three dialogs, while "overwrite
// all" settles them in the first.
struct OverwriteCase {
  const char* name;
  int button;   // pressed in every overwrite question
  int dialogs;  // questions shown
};

class RestoreOverwrite : public RestoreAll, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(RestoreOverwrite, ProtectedProgramsAreOverwrittenOnlyAsAnswered) {
  const OverwriteCase& c = GetParam();
  Unprotect();
  for (int slot : {5, 7, 9}) processor.model().slots[slot].overwriteAllowed = 0;
  // The explicit length 7 keeps the two zero bytes, which a plain literal would end at. The
  // question must still show just "Stage", without the zero bytes and the padding.
  processor.model().slots[5].name = sim::Pad(std::string("Stage\0\0", 7), sim::kNameLength);
  const sim::Model pc = PcModel();
  app::CBackupDlg& d = OpenWith(BackupOf(pc));
  std::vector<std::string> shown;
  RunRestore([&] {
    // One answer is queued for each question expected. ScriptDone() below then shows that none was
    // left over, so the run asked neither fewer questions than this nor skipped one.
    for (int i = 0; i < c.dialogs; ++i) {
      // The button is copied into the handler, which runs later, when the dialog opens. The vector
      // is held by reference, which is sound because RunRestore returns after the run is idle.
      host.OnDialog(kOverwriteDialog, [&, button = c.button](win::CDialog& dlg) {
        // The texts are read before the click, since the click answers the dialog.
        shown.push_back(dlg.Item(1011).GetWindowText() + "|" + dlg.Item(1012).GetWindowText());
        dlg.Item(button).UserClick();
      });
    }
  });

  // Ends the test if the count is wrong, because shown[0] is read next.
  ASSERT_EQ(shown.size(), static_cast<size_t>(c.dialogs));
  EXPECT_EQ(shown[0], "Overwrite data No.      [ 05 ]|Overwrite data Name [ Stage ]");
  EXPECT_TRUE(host.ScriptDone());
  const std::vector<std::string> f = Frames();
  auto has = [&](const std::string& frame) {
    return std::find(f.begin(), f.end(), frame) != f.end();
  };
  // "Overwrite" and "overwrite all" both write the protected programs; skip alone leaves them.
  const bool written = c.button != kSkipButton;
  for (int slot : {5, 7, 9}) {
    const std::string n = slot < 10 ? "0" + std::to_string(slot) : std::to_string(slot);
    // For a protected program the lift and the write go together: skip must send neither, so that
    // the program also keeps its protection.
    EXPECT_EQ(has("pprt " + n), written) << slot;
    EXPECT_EQ(has("pdatset " + n), written) << slot;
    EXPECT_TRUE(has("pinfget " + n)) << "re-read also when skipped";
    EXPECT_EQ(SameProgram(processor.model().slots[slot], pc.slots[slot]), written) << slot;
  }
  // The programs nobody protected are written whatever the answers for the protected ones.
  for (int slot = 2; slot <= sim::kLastSlot; ++slot) {
    if (slot == 5 || slot == 7 || slot == 9) continue;
    EXPECT_TRUE(SameProgram(processor.model().slots[slot], pc.slots[slot]))
        << "unprotected program " << slot << " was not written";
  }
  EXPECT_EQ(host.MessageTexts().back(), "Restoring Completed.");
  ExpectAtRest(d);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreOverwrite,
                         ::testing::ValuesIn(std::vector<OverwriteCase>{
                             {"overwrite all", kOverwriteAllButton, 1},
                             {"overwrite", win::IDOK, 3},
                             {"skip", kSkipButton, 3},
                         }),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(RestoreAll, CancelInTheOverwriteQuestionStopsWithTheListWholeAgain) {
  Unprotect();
  processor.model().slots[10].overwriteAllowed = 0;
  // The lines are noted before the run, because the restore empties list 1004 and fills it again
  // program by program.
  const std::vector<std::string> before = ExpectedLines(51);
  const sim::Slot program10 = processor.model().slots[10];
  app::CBackupDlg& d = OpenWith(BackupOf(PcModel()));
  RunRestore([&] {
    host.OnDialog(kOverwriteDialog, [](win::CDialog& dlg) { dlg.Item(win::IDCANCEL).UserClick(); });
  });

  // Programs 00 to 09 give 20 frames. Program 10 gets none, not even a re-read, since the question
  // comes before its first frame.
  std::vector<std::string> expected = ProgramFrames(0, 9);
  EXPECT_EQ(Frames(), expected) << "nothing for 10 and after, no tail";
  // Cancel leaves 99 as the recorded choice of the run.
  EXPECT_EQ(d.restore.OverwriteChoice(), 99);
  const std::vector<std::string> lines = Item(idc::DeviceList).Lines();
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()),
            std::vector<std::string>(before.begin() + 10, before.end()));
  // Cancel is the user's own decision, so no closing box follows, neither a completion nor a
  // failure.
  EXPECT_EQ(host.Messages().size(), 1u) << "the notice only";
  EXPECT_TRUE(SameProgram(processor.model().slots[10], program10));
  ExpectAtRest(d);
}

struct TailCase {
  const char* name;
  // Edits the file's text and arms the processor's faults before the dialog opens. The last
  // argument is the number of frames that connecting takes, from which a case can work out the
  // number of a later frame.
  std::function<void(std::string& bytes, sim::Processor& p, size_t framesBefore)> change;
  // The frames expected from "devinfset" on, including one that is refused or not answered, since
  // it was sent all the same.
  std::vector<std::string> tail;
  std::string message;  // empty: none
};

class RestoreTail : public RestoreAll, public ::testing::WithParamInterface<TailCase> {};

TEST_P(RestoreTail, TheTailFollowsThePcSidesPanelLockAndCurrentProgram) {
  const TailCase& c = GetParam();
  Unprotect();
  std::string bytes = BackupOf(PcModel());
  // The frames the processor had before the restore: hello, devinfget, plockinf, 51 pinfget.
  c.change(bytes, processor, 3 + 51);
  // The faults are already armed while this connects. They do no harm there: connecting sends none
  // of the commands that the cases name, and a fault by frame number lies far behind it.
  app::CBackupDlg& d = OpenWith(bytes);
  RunRestore();
  EXPECT_EQ(TailFrames(), c.tail);
  const std::vector<std::string> texts = host.MessageTexts();
  if (c.message.empty()) {
    EXPECT_EQ(texts.size(), 1u) << texts.back();
  } else {
    EXPECT_EQ(texts.back(), c.message);
    // Whatever did not go as asked is a warning, never a completion.
    EXPECT_EQ(host.LastMessage().icon,
              c.message == "Restoring Completed." ? win::MB_ICONINFORMATION : win::MB_ICONWARNING);
  }
  ExpectAtRest(d);
}

// The rule behind the cases: silence at the device information lets the tail go on, silence at the
// panel lock or the current data ends it, and a refusal of the first two does not end it. A block
// number that names no program of the file, such as 3c, which is 60 and above the last slot 50,
// drops the recall and the write of 00 without a complaint. The 17 characters erased are "Panel
// Lock = Yes" and its line end.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTail,
    ::testing::ValuesIn(std::vector<TailCase>{
        {"no panel-lock state",
         [](std::string& b, sim::Processor&, size_t) { b.erase(b.find("Panel Lock = Yes\n"), 17); },
         {"devinfset", "recall 10", "pdatset 00"},
         "Restoring Completed."},
        {"an upper-case number in block 00",
         [](std::string& b, sim::Processor&, size_t) { b.replace(b.find("--0a"), 4, "--0A"); },
         {"devinfset", "plock", "recall 10", "pdatset 00"},
         "Restoring Completed."},
        {"block 00 names an empty slot",
         [](std::string& b, sim::Processor& p, size_t) {
           p.model().slots[30].used = false;      // free on both sides: nothing to ask
           // The block opens with the program number in two hexadecimal digits, so 1e is 16 + 14 =
           // 30. Only these digits change; the rest of the block stays.
           b.replace(b.find("--0a"), 4, "--1e");  // 30
           // Removes the line of program 30 from the file. The search finds the line end before
           // it, which the + 1 keeps; the length takes the payload and its own line end.
           b.erase(b.find("\n1e") + 1, sim::kDataPayloadLength + 1);
         },
         {"devinfset", "plock"},
         "Restoring Completed."},
        {"block 00 names no slot",
         [](std::string& b, sim::Processor&, size_t) { b.replace(b.find("--0a"), 4, "--3c"); },
         {"devinfset", "plock"},
         "Restoring Completed."},
        {"the panel lock is not answered",
         [](std::string&, sim::Processor& p, size_t) { p.faults().silentCommand = "plock"; },
         {"devinfset", "plock"},
         "Panel lock set Err!"},
        // A refusal leaves the processor there to answer: the tail goes on, and says what failed.
        {"the panel lock is refused",
         [](std::string&, sim::Processor& p, size_t) {
           p.faults().errorCommand = "plock";
           p.faults().errorNumber = 2;
         },
         {"devinfset", "plock", "recall 10", "pdatset 00"},
         NotCompleted(Refused(2, "Panel lock set Err!"))},
        {"the device information is not answered",
         [](std::string&, sim::Processor& p, size_t) { p.faults().silentCommand = "devinfset"; },
         {"devinfset", "plock", "recall 10", "pdatset 00"},
         NotCompleted("Device information set Err!")},
        {"the device information is refused",
         [](std::string&, sim::Processor& p, size_t) {
           p.faults().errorCommand = "devinfset";
           p.faults().errorNumber = 30;
         },
         {"devinfset", "plock", "recall 10", "pdatset 00"},
         NotCompleted(Refused(30, "Device information set Err!"))},
        {"the device information is not answered and there is no panel-lock state",
         [](std::string& b, sim::Processor& p, size_t) {
           // With no lock state in the file there is no "plock" to send, so "recall 10" is the
           // next frame after the unanswered one and must still get its reply.
           b.erase(b.find("Panel Lock = Yes\n"), 17);
           p.faults().silentCommand = "devinfset";
         },
         {"devinfset", "recall 10", "pdatset 00"},
         NotCompleted("Device information set Err!")},
        {"the device information refused, then the panel lock not answered",
         [](std::string&, sim::Processor& p, size_t) {
           // Two faults in one run. The refusal is remembered and the silence then ends the tail,
           // so both texts appear in the order they happened, without the "Restoring Not
           // Completed." line.
           p.faults().errorCommand = "devinfset";
           p.faults().errorNumber = 30;
           p.faults().silentCommand = "plock";
         },
         {"devinfset", "plock"},
         Refused(30, "Device information set Err!") + "\n\nPanel lock set Err!"},
        {"the device information refused, then the current data not answered",
         [](std::string&, sim::Processor& p, size_t before) {
           p.faults().errorCommand = "devinfset";
           p.faults().errorNumber = 30;
           // 54 frames for connecting, 102 for the programs and 3 for "devinfset", "plock" and
           // "recall 10" make 159 answered frames. The next, number 160, is "pdatset 00", and from
           // there the processor is silent. A name would not do, as "pdatset" is also used for the
           // programs before.
           p.faults().silentFromFrame = static_cast<int>(before) + 102 + 3 + 1;
         },
         {"devinfset", "plock", "recall 10", "pdatset 00"},
         Refused(30, "Device information set Err!") + "\n\nProgram upload Err!"},
        {"the current data is not answered",
         [](std::string&, sim::Processor& p,
            size_t before) { p.faults().silentFromFrame = static_cast<int>(before) + 102 + 3 + 1; },
         {"devinfset", "plock", "recall 10", "pdatset 00"},
         "Program upload Err!"},
    }),
    [](const auto& info) { return CaseName(info.param.name); });

// A file may hold a shorter device information than the processor's 256 characters: it goes out
// as 256, padded with blanks, so that the frame does not take in the start of the next one.
TEST_F(RestoreAll, AShortDeviceInformationGoesOutPaddedWithBlanks) {
  Unprotect();
  std::string bytes = BackupOf(PcModel());
  const std::string padded = sim::Pad("Restored rack", sim::kDeviceInfoLength);
  // The file becomes shorter here. The device information is its last section, so nothing behind
  // it moves.
  bytes.replace(bytes.find(padded), padded.size(), "Short rack");
  app::CBackupDlg& d = OpenWith(bytes);
  RunRestore();
  // The model compares the full 256 characters, so blanks must follow the ten of "Short rack" and
  // nothing of the old text may remain.
  EXPECT_EQ(processor.model().deviceInfo, sim::Pad("Short rack", sim::kDeviceInfoLength))
      << "the device information goes out padded to 256 characters with blanks";
  EXPECT_EQ(TailFrames(),
            (std::vector<std::string>{"devinfset", "plock", "recall 10", "pdatset 00"}));
  EXPECT_EQ(host.LastMessage().text, "Restoring Completed.");
  ExpectAtRest(d);
}

struct FailureCase {
  const char* name;
  std::function<void(sim::Faults&)> fault;
  int stopsAt;  // the program at which the run stops: the lines re-read before it
  std::string message;
};

class RestoreFailure : public RestoreAll, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RestoreFailure, EveryFailureStopsTheRunWithItsReason) {
  const FailureCase& c = GetParam();
  Unprotect();
  // One protected program early in the run, so that the failures can be placed before, at and
  // after a lift.
  processor.model().slots[5].overwriteAllowed = 0;
  app::CBackupDlg& d = OpenWith(BackupOf(PcModel()));
  // Armed after connecting, because the list read uses "pinfget" as well: the two re-read cases
  // would otherwise fail there and not in the restore.
  c.fault(processor.faults());
  RunRestore([&] {
    // Program 05 is protected: the runs that get that far are told to overwrite it.
    if (c.stopsAt >= 5) {
      // Plain overwrite, queued once, is enough since 05 is the one protected program. Runs that
      // stop at 01 do not reach the question.
      host.OnDialog(kOverwriteDialog, [](win::CDialog& dlg) { dlg.Item(win::IDOK).UserClick(); });
    }
  });

  ASSERT_GE(host.Messages().size(), 2u);
  const testing_support::MessageRecord& m = host.LastMessage();
  // The failure's own text first, word for word; below it, what the processor now holds of the
  // file and from which program on it holds nothing of it.
  ASSERT_EQ(m.text.substr(0, c.message.size()), c.message) << m.text;
  // Everything after the expected text. The assertion before it makes sure that the message is
  // long enough to be cut there.
  const std::string below = m.text.substr(c.message.size());
  EXPECT_TRUE(below.rfind("\nWritten to the processor: 00", 0) == 0) << below;
  EXPECT_NE(below.find("\nNot restored: programs "), std::string::npos) << below;
  if (c.stopsAt == 5) {
    // Program 01 is missing from the list of those written, because it gets its recall lock and no
    // data.
    EXPECT_EQ(below,
              "\nWritten to the processor: 00, 02, 03, 04.\nNot restored: programs 05 to 50.");
  }
  // A run that stops is shown as a warning, whatever the reason.
  EXPECT_EQ(m.icon, win::MB_ICONWARNING);
  EXPECT_TRUE(TailFrames().empty());
  // A run that stops at the protected program leaves it protected, also when it had lifted the
  // protection for a write that then failed.
  if (c.stopsAt == 5) {
    // Holds for each case that stops at 05: the lift was refused, or not carried out, or undone
    // after the failed write.
    EXPECT_TRUE(processor.model().slots[5].IsProtected());
  }
  // The list holds the programs re-read before the stop.
  EXPECT_EQ(Item(idc::DeviceList).GetCount(), c.stopsAt);
  ExpectAtRest(d);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreFailure,
                         ::testing::ValuesIn(std::vector<FailureCase>{
                             {"protection off not answered",
                              [](sim::Faults& f) {
                                f.silentCommand = "pprt";
                                f.silentSlot = 5;
                              },
                              // The lift may have been done: it is put back, unanswered too.
                              5,
                              "Program Protection Off Err!\nIts protection could not be put back "
                              "on."},
                             {"protection off refused",
                              [](sim::Faults& f) {
                                // A refused lift changes nothing, so there is nothing to put back
                                // and the message is the processor's error text with the program,
                                // without a line about the protection.
                                f.errorCommand = "pprt";
                                f.errorSlot = 5;
                                f.errorNumber = 13;
                              },
                              5, ErrorText(13, 5)},
                             {"a refusal split after its letter",
                              [](sim::Faults& f) {
                                f.errorCommand = "pprt";
                                f.errorSlot = 5;
                                f.errorNumber = 13;
                                // The same refusal comes in pieces of 4 with 60 ms between them.
                                // The error number must still be read whole: the expected text is
                                // that of the case before.
                                f.chunkSize = 4;
                                f.chunkGapMs = 60;
                              },
                              5, ErrorText(13, 5)},
                             {"data write not answered",
                              [](sim::Faults& f) {
                                // Program 05 was lifted and written by then. Program 07 was not
                                // protected, so its message has no line about protection.
                                f.silentCommand = "pdatset";
                                f.silentSlot = 7;
                              },
                              7, "Program upload Err!"},
                             {"data write refused",
                              [](sim::Faults& f) {
                                f.errorCommand = "pdatset";
                                f.errorSlot = 7;
                                f.errorNumber = 12;
                              },
                              7, ErrorText(12, 7)},
                             {"recall lock not answered",
                              [](sim::Faults& f) { f.silentCommand = "rcallr"; }, 1,
                              "Recall lock failed\nProgramNo = 01"},
                             {"recall lock refused",
                              [](sim::Faults& f) {
                                // The expected text is the same as for silence: a refused recall
                                // lock does not show the processor's error text.
                                f.errorCommand = "rcallr";
                                f.errorNumber = 11;
                              },
                              1, "Recall lock failed\nProgramNo = 01"},
                             {"re-read not answered",
                              [](sim::Faults& f) {
                                // The write of 07 has been answered by now and its re-read has
                                // not. The program gets no line, so the list still ends at 06.
                                f.silentCommand = "pinfget";
                                f.silentSlot = 7;
                              },
                              7, "Program information read Err!\nProgramNo = 07"},
                             {"re-read refused with an error other than a free slot",
                              [](sim::Faults& f) {
                                f.errorCommand = "pinfget";
                                f.errorSlot = 7;
                                // Any number but 11 will do here: 11 means a free slot and lets
                                // the run go on, as the last case of RestoreSilentFailure shows.
                                f.errorNumber = 30;
                              },
                              7, Refused(30, "Program information read Err!\nProgramNo = 07")},
                             {"write of a lifted program refused",
                              [](sim::Faults& f) {
                                // The lift was done and the write refused, so the protection must
                                // be put back and the message must say so in a line of its own.
                                f.errorCommand = "pdatset";
                                f.errorSlot = 5;
                                f.errorNumber = 30;
                              },
                              5, ErrorText(30, 5) + "\nThe program is protected again."},
                             // The reply comes after the write's 5 s wait has given up (it
                             // starts with the frame, which takes 0.53 s on the line), before
                             // the put-back is sent: it must not pass for the put-back's.
                             {"a late reply to the write of a lifted program",
                              [](sim::Faults& f) {
                                f.slowCommand = "pdatset";
                                f.slowSlot = 5;
                                // The reply arrives about 530 + 4540 = 5070 ms after the frame
                                // began, some 70 ms after the wait of 5000 ms has ended.
                                f.slowMs = 4540;
                              },
                              5, "Program upload Err!\nThe program is protected again."},
                             {"write of a lifted program not answered",
                              [](sim::Faults& f) {
                                // Only the write is silent. The put-back is a "pprt", which the
                                // processor still answers, so the message can say that it worked.
                                f.silentCommand = "pdatset";
                                f.silentSlot = 5;
                              },
                              5, "Program upload Err!\nThe program is protected again."},
                         }),
                         [](const auto& info) { return CaseName(info.param.name); });

struct SilentCase {
  const char* name;
  std::function<void(sim::Faults&)> fault;
  // Also decides the icon: a program that is kept although it should be gone makes the closing box
  // a warning.
  bool programKept;   // slot 20, free on the PC side, in use and protected on the processor
  bool line9NotUsed;  // the re-read of 09 said "no program"
  std::string message;
};

class RestoreSilentFailure : public RestoreAll, public ::testing::WithParamInterface<SilentCase> {};

// A delete that fails does not stop the run, but its program is named at the end, and the
// protection lifted for it is back on.
TEST_P(RestoreSilentFailure, FailedDeletesLetTheRunGoOnAndAreNamedAtTheEnd) {
  const SilentCase& c = GetParam();
  Unprotect();
  // Set after Unprotect, which would take the protection off again. The last argument makes the
  // program protected, so the delete has to lift it first.
  processor.model().slots[20] = sim::MakeProgram(20, "Keep me?", "", true);
  sim::Model pc = PcModel();
  pc.slots[20].used = false;
  app::CBackupDlg& d = OpenWith(BackupOf(pc));
  c.fault(processor.faults());
  RunRestore([&] { host.OnMessage("This data Dalete OK?", win::IDOK); });

  EXPECT_EQ(processor.model().slots[20].used, c.programKept);
  // Slot 09 is in use on the processor, so this text can come only from the answer to the re-read,
  // not from the model.
  EXPECT_EQ(Item(idc::DeviceList).GetText(9) == " 09 : ( not used )", c.line9NotUsed);
  EXPECT_EQ(host.MessageTexts().back(), c.message);
  EXPECT_EQ(host.LastMessage().icon, c.programKept ? win::MB_ICONWARNING : win::MB_ICONINFORMATION);
  if (c.programKept) {
    EXPECT_TRUE(processor.model().slots[20].IsProtected());
  }
  int putBack = 0;
  for (const sim::FrameRecord& r : processor.log()) {
    // Byte 7 of the frame tells a put-back, 'D', from a lift. The length is tested first so that a
    // shorter frame is not read past its end.
    if (r.command == "pprt" && r.slot == 20 && r.frame.size() > 7 && r.frame[7] == 'D') ++putBack;
  }
  // A lift without an answer may have been done, so its protection is put back too.
  const bool lifted = c.message.find("protected again") != std::string::npos ||
                      c.message.find("could not be put back") != std::string::npos;
  // The expected count follows from the message: either wording about the protection means one
  // attempt to put it back, successful or not.
  EXPECT_EQ(putBack, lifted ? 1 : 0) << "a protection is put back only where the run lifted one";
  ExpectAtRest(d);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreSilentFailure,
                         ::testing::ValuesIn(std::vector<SilentCase>{
                             {"protection off before a delete not answered",
                              [](sim::Faults& f) {
                                // The lift and the put-back use the same command, so both go
                                // unanswered. In this closing list the sentences are joined by a
                                // blank, where a run that stops sets them on separate lines.
                                f.silentCommand = "pprt";
                                f.silentSlot = 20;
                              },
                              true, false,
                              NotDeleted("Program Protection Off Err! Its protection could not "
                                         "be put back on.")},
                             // Nothing was lifted, so nothing is put back: the delete is
                             // refused as protected.
                             {"protection off before a delete refused",
                              [](sim::Faults& f) {
                                f.errorCommand = "pprt";
                                f.errorSlot = 20;
                                f.errorNumber = 30;
                              },
                              true, false, NotDeleted(ops::ErrorText(13))},
                             {"delete refused",
                              [](sim::Faults& f) {
                                // No slot is given, as 20 is the one program the run deletes.
                                f.errorCommand = "pgdell";
                                f.errorNumber = 30;
                              },
                              true, false,
                              NotDeleted(ops::ErrorText(30) + " The program is protected again.")},
                             {"delete not answered",
                              [](sim::Faults& f) {
                                // Silence does not end the run here, unlike at a program write:
                                // the programs after 20 are still restored.
                                f.silentCommand = "pgdell";
                                f.silentSlot = 20;
                              },
                              true, false,
                              NotDeleted("The processor did not answer. The program is protected "
                                         "again.")},
                             {"re-read says no program",
                              [](sim::Faults& f) {
                                f.errorCommand = "pinfget";
                                f.errorSlot = 9;
                                f.errorNumber = 11;
                              },
                              false, true, "Restoring Completed."},
                         }),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(RestoreAll, AFileCutBeforeItsDeviceInformationIsNeverRestored) {
  std::string bytes = BackupOf(PcModel());
  // Drops the panel-lock and device-information sections, so that the file now ends with the
  // program lines.
  bytes.resize(bytes.find("PanelLock Information"));
  bytes.resize(bytes.size() - 500);  // in the middle of a program line
  app::CBackupDlg& d = OpenWith(bytes, true);

  const testing_support::MessageRecord& m = host.Messages().front();
  EXPECT_EQ(m.text,
            dir + "/pc.kxb\n\nThis file is incomplete: it ends before the device information.");
  EXPECT_EQ(m.icon, win::MB_ICONWARNING);
  EXPECT_FALSE(Item(idc::RestoreAll).IsWindowEnabled()) << "connected, but not for this PC side";
  // Calls the handler directly, past the disabled button: the handler itself must refuse such a PC
  // side and send no frame.
  d.OnRestoreAll();
  EXPECT_TRUE(Frames().empty());
  // The focus on the PC list is what makes storing a single program available.
  Item(idc::PcList).UserFocus();
  EXPECT_TRUE(Item(idc::StoreOne).IsWindowEnabled()) << "one program can still be stored";

  // Nor does a copy of it become a whole backup: "File-Save as" says why and writes nothing.
  const std::size_t dialogs = host.FileDialogs().size();
  host.OnMessage(
      "This data is incomplete: it was read from a file that ends before the device "
      "information.",
      win::IDOK);
  Item(idc::FileSaveAs).UserClick();
  // The queued answer has been used, so the explanation was really shown and LastMessage() is that
  // box.
  ASSERT_TRUE(host.ScriptDone());
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  EXPECT_EQ(host.FileDialogs().size(), dialogs) << "no save dialog";

  // A complete file makes the PC side restorable again.
  const std::string path = dir + "/whole.kxb";
  // The temporary stream closes the file at the end of the statement, before the dialog opens it.
  std::ofstream(path, std::ios::binary) << BackupOf(PcModel());
  host.OnFileDialog(path);
  Item(idc::FileOpen).UserClick();
  host.RunScript();
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
}

TEST_F(RestoreAll, ABackUpOfAllProgramsMakesAnIncompletePcSideWholeAgain) {
  std::string bytes = BackupOf(PcModel());
  // This cut falls exactly between two sections, so each program line is whole. The file still
  // counts as incomplete, since the device information is missing.
  bytes.resize(bytes.find("PanelLock Information"));
  OpenWith(bytes, true);
  ASSERT_FALSE(Item(idc::RestoreAll).IsWindowEnabled());

  host.OnMessage(ops::kBackUpAllNotice, win::IDOK);
  // The save dialog is cancelled on purpose: what the backup has read from the processor makes the
  // PC side whole, even when it is not saved to a file.
  host.OnFileDialogCancel();
  Item(idc::BackUpAll).UserClick();
  RunUntilIdle();
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
}

}  // namespace
