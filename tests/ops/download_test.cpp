// Downloading at the desk: "Back up (all) >>" and "> Save as *.kxd" against the simulated
// processor, with what goes on the line, what list 1010 shows, the messages and the files written.
// Expected files are built from the simulator's own contents and the two file layouts.
#include "ops/download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "link/command_set.h"
#include "ops/link_session.h"
#include "tests/ops/ops_fixture.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::BackupOf;
using testing_support::OpsTest;
namespace idc = app::idc;

constexpr char kNotice[] = "It will take a few minutes to download all program data.";

// The program file of slot `i` of `model` (02-50: the header and the program's 1019 characters).
std::string ProgramFileBytes(const sim::Model& model, int i) {
  return "KXR-D700VER1.10\n" + sim::DataPayload(model.slots[static_cast<size_t>(i)]);
}

// A list line for slot `i` of `model`, as either list shows it.
std::string LineOf(const sim::Model& model, int i) {
  char number[8];
  std::snprintf(number, sizeof number, " %02d :", i);
  const sim::Slot& s = model.slots[static_cast<size_t>(i)];
  if (!s.used) return std::string(number) + " ( not used )";
  return std::string(number) + (s.recallLock ? " L :" : "   :") +
         (s.IsProtected() ? " P :" : "   :") + s.name;
}

std::vector<std::string> PdatgetFrames(int from, int to) {
  std::vector<std::string> frames;
  for (int i = from; i <= to; ++i) {
    char f[32];
    std::snprintf(f, sizeof f, "pdatget %02d", i);
    frames.push_back(f);
  }
  return frames;
}

class DownloadTest : public OpsTest {
 protected:
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  app::CBackupDlg& OpenConnected() {
    app::CBackupDlg& d = Open();
    AnswerConnect(-1, 0);
    PressConnect();
    EXPECT_EQ(state.CurrentDeviceId, 1);
    processor.ClearLog();
    return d;
  }
  // File-Open of a backup file holding `model`: the PC side as an earlier session left it.
  void OpenBackupOf(const sim::Model& model) {
    const std::string path = File("earlier.kxb");
    Put(path, BackupOf(model));
    host.OnFileDialog(path);
    Item(idc::FileOpen).UserClick();
    ASSERT_TRUE(host.ScriptDone());
  }
  // "Back up (all) >>", answering OK to the notice.
  void PressBackUpAll() {
    host.OnMessage(kNotice, win::IDOK);
    Item(idc::BackUpAll).UserClick();
  }
  // "> Save as *.kxd" with the lines `lines` of list 1004 selected (the first by a click, the
  // others by Ctrl-click).
  void PressSaveAs(const std::vector<int>& lines) {
    win::Control& list = Item(idc::DeviceList);
    list.UserFocus();
    for (size_t k = 0; k < lines.size(); ++k) {
      list.UserClickLine(lines[k], k == 0 ? win::ClickMods::None : win::ClickMods::Ctrl);
    }
    Item(idc::SaveProgramFile).UserClick();
  }
};

TEST_F(DownloadTest, BackUpAllWithEverySlotInUseSavesWhatTheProcessorHolds) {
  processor.model() = sim::FullModel(1);
  processor.model().panelLock = 'D';
  app::CBackupDlg& d = OpenConnected();
  const std::string path = File("all.kxb");
  PressBackUpAll();
  host.OnFileDialog(path);
  host.OnMessage("Completed", win::IDOK);

  // Under way: only list 1010 is out of reach, and list 1004 shows that every slot is taken.
  host.RunUntil([&] { return processor.log().size() == 10; });
  EXPECT_FALSE(Item(idc::PcList).IsWindowEnabled());
  EXPECT_EQ(Item(idc::DeviceList).GetSelCount(), 51);
  EXPECT_EQ(d.sequenceRunning, 1);
  EXPECT_TRUE(host.FileDialogs().empty()) << "nothing is saved before the last program";
  RunUntilIdle();

  const testing_support::MessageRecord notice = host.Messages().front();
  EXPECT_EQ(notice.text, kNotice);
  EXPECT_EQ(notice.icon, win::MB_ICONINFORMATION);
  EXPECT_EQ(notice.buttons, win::MB_OKCANCEL);
  EXPECT_EQ(notice.defaultButton, win::IDCANCEL);

  EXPECT_EQ(Frames(), PdatgetFrames(0, 50));
  std::vector<std::string> lines;
  for (int i = 0; i <= 50; ++i) lines.push_back(LineOf(processor.model(), i));
  EXPECT_EQ(Item(idc::PcList).Lines(), lines) << "appended 00 to 50 into the empty list";

  ASSERT_EQ(host.FileDialogs().size(), 1u);
  const win::FileDialogRequest& request = host.FileDialogs()[0].request;
  EXPECT_FALSE(request.open);
  EXPECT_EQ(request.filter, "KXR-D700 BackUpData(*.kxb)|*.kxb||");
  EXPECT_EQ(request.defaultExtension, "kxb");
  EXPECT_EQ(Read(path), BackupOf(processor.model()));
  EXPECT_EQ(host.MessageTexts(), (std::vector<std::string>{kNotice, path + "\n\n  Completed."}));
  EXPECT_EQ(Item(idc::PcInfoBox).GetWindowText(),
            "Panel Lock = Yes\r\n" + processor.model().deviceInfo);

  // Afterwards: the PC side can be restored or saved again; list 1004 has no selection.
  EXPECT_TRUE(Item(idc::PcList).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::FileSaveAs).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::BackUpAll).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::Disconnect).IsWindowEnabled());
  EXPECT_EQ(Item(idc::DeviceList).GetSelCount(), 0);
  EXPECT_EQ(d.sequenceRunning, 0);
  EXPECT_FALSE(d.download.BackingUp());
  EXPECT_FALSE(host.WaitCursorShown());
  EXPECT_EQ(state.LastBackupPath, path);
}

TEST_F(DownloadTest, AnErrorReplyLeavesTheSlotFreeAndTheRunGoesOn) {
  // The demo has free slots, which the processor refuses with error 11; slot 05 is refused too.
  processor.faults().errorCommand = "pdatget";
  processor.faults().errorSlot = 5;
  processor.faults().errorNumber = 11;
  OpenConnected();
  sim::Model held = processor.model();
  OpenBackupOf(held);  // the PC side holds program 05 from an earlier session
  ASSERT_FALSE(state.pc.blocks[5].Empty());
  const std::string path = File("demo.kxb");
  PressBackUpAll();
  host.OnFileDialog(path);
  host.OnMessage("Completed", win::IDOK);
  RunUntilIdle();

  EXPECT_EQ(Frames(), PdatgetFrames(0, 50));
  EXPECT_EQ(Item(idc::PcList).GetText(5), " 05 : ( not used )");
  EXPECT_EQ(Item(idc::PcList).GetText(8), " 08 : ( not used )");
  EXPECT_TRUE(state.pc.blocks[5].Empty());
  EXPECT_EQ(state.pc.table[5].notUsed, 255);
  held.slots[5].used = false;  // what the processor answered for it
  EXPECT_EQ(Read(path), BackupOf(held));
  EXPECT_EQ(host.MessageTexts(), (std::vector<std::string>{kNotice, path + "\n\n  Completed."}));
}

struct FailureCase {
  const char* name;
  int at;  // the program whose download fails
  std::function<void(sim::Faults&)> fault;
  int64_t waitMs;       // from the request to the message, about
  int deviceError = 0;  // the error the processor refused the read with
  // Its reply came with characters beyond it, so it was asked for twice.
  bool askedTwice = false;
};

// The frames of a run that failed at program `c.at`.
std::vector<std::string> FramesUntil(const FailureCase& c) {
  std::vector<std::string> frames = PdatgetFrames(0, c.at);
  if (c.askedTwice) frames.push_back(frames.back());
  return frames;
}

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedDownloadTest : public DownloadTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedDownloadTest, StopsTheRunKeepsWhatWasStoredAndSaysSo) {
  const FailureCase& c = GetParam();
  processor.model() = sim::FullModel(1);
  app::CBackupDlg& d = OpenConnected();
  // What an earlier session left on the PC side: the same slots under other names.
  sim::Model earlier = processor.model();
  for (int i = 0; i <= 50; ++i) {
    earlier.slots[static_cast<size_t>(i)].name = sim::Pad("Earlier " + std::to_string(i), 21);
  }
  OpenBackupOf(earlier);
  const data::ProgramDataBlock heldBlock = state.pc.blocks[static_cast<size_t>(c.at)];
  PressBackUpAll();
  host.OnMessage("Program download Err!", win::IDOK).After(1000);
  // The fault starts with the request for program `at`.
  host.RunUntil([&] { return processor.log().size() == static_cast<size_t>(c.at); });
  c.fault(processor.faults());
  RunUntilIdle();

  EXPECT_EQ(Frames(), FramesUntil(c)) << "no program after the failed one";
  ASSERT_EQ(host.Messages().size(), 2u);
  const testing_support::MessageRecord m = host.LastMessage();
  char text[64];
  std::snprintf(text, sizeof text, "Program download Err!\nProgramNo = %02d", c.at);
  EXPECT_EQ(m.text, c.deviceError == 0 ? text : ops::ErrorText(c.deviceError) + "\n" + text);
  EXPECT_EQ(m.icon, win::MB_ICONWARNING);
  EXPECT_EQ(m.buttons, win::MB_OK);
  const int64_t askedAt = processor.log().back().atUs / 1000;
  EXPECT_GE(m.shownAtMs - askedAt, c.waitMs);
  EXPECT_LE(m.shownAtMs - askedAt, c.waitMs + 200);

  // Programs before it are new, it and the rest are as the earlier session left them.
  const std::vector<std::string>& lines = Item(idc::PcList).Lines();
  ASSERT_EQ(lines.size(), 51u);
  for (int i = 0; i <= 50; ++i) {
    EXPECT_EQ(lines[static_cast<size_t>(i)], LineOf(i < c.at ? processor.model() : earlier, i))
        << i;
  }
  EXPECT_EQ(state.pc.blocks[static_cast<size_t>(c.at)], heldBlock);
  EXPECT_FALSE(state.pc.blocks[static_cast<size_t>(c.at)].Empty());

  EXPECT_EQ(host.FileDialogs().size(), 1u) << "only the File-Open before; no save dialog";
  EXPECT_TRUE(Item(idc::PcList).IsWindowEnabled());
  EXPECT_FALSE(d.download.BackingUp());
  EXPECT_EQ(d.sequenceRunning, 0);
  EXPECT_FALSE(host.WaitCursorShown());
  EXPECT_TRUE(Item(idc::BackUpAll).IsWindowEnabled());

  // No backup of anything: the earlier file is untouched, and the PC side is neither restored
  // nor saved, nor named as that file any longer.
  EXPECT_EQ(Read(File("earlier.kxb")), BackupOf(earlier));
  EXPECT_FALSE(Item(idc::RestoreAll).IsWindowEnabled());
  d.OnRestoreAll();
  EXPECT_EQ(Item(idc::BackupDir).GetWindowText(), "");
  EXPECT_EQ(Item(idc::BackupName).GetWindowText(), "");
  host.OnMessage("This data is incomplete: the back-up did not finish.", win::IDOK);
  Item(idc::FileSaveAs).UserClick();
  ASSERT_TRUE(host.ScriptDone());
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  EXPECT_EQ(host.FileDialogs().size(), 1u) << "no save dialog for it";
  EXPECT_EQ(Frames(), FramesUntil(c)) << "no restore";

  // The next "> Save as *.kxd" ends with its program file.
  processor.faults() = sim::Faults{};
  const std::string path = File("twelve.kxd");
  host.OnFileDialog(path);
  host.OnMessage("Completed", win::IDOK);
  PressSaveAs({12});
  RunUntilIdle();
  EXPECT_EQ(Read(path), ProgramFileBytes(processor.model(), 12));
}

const FailureCase kFailures[] = {
    {"SilentAtProgram20", 20, [](sim::Faults& f) { f.silentSlot = 20; }, 10000},
    {"ReplyCutShort", 7,
     [](sim::Faults& f) {
       f.cutCommand = "pdatget";
       f.cutAfter = 600;
     },
     1000 + 600 * 10 * 1000 / 19200},
    // "(01Z" before the reply: 1030 characters arrive, but of no program reply, which fails
    // the run at once (no second read could make it this program's).
    {"ReplyOfAnotherKind", 7,
     [](sim::Faults& f) {
       f.garbage = "(01Z";
       f.garbageCommand = "pdatget";
     },
     540},
    // A program reply of processor 02, and one of program information: whole, well-formed
    // replies, but not this processor's program.
    {"ReplyOfAnotherProcessor", 9,
     [](sim::Faults& f) {
       f.garbage = "(02Q0091019";
       f.garbageCommand = "pdatget";
     },
     540},
    {"ReplyOfProgramInformation", 9,
     [](sim::Faults& f) {
       f.garbage = "(01I0090297";
       f.garbageCommand = "pdatget";
     },
     540},
    // "(01Q033" before the reply: a "Q" reply whose count is no number.
    {"ReplyOfAnotherLength", 33,
     [](sim::Faults& f) {
       f.garbage = "(01Q033";
       f.garbageCommand = "pdatget";
     },
     540, 0, true},
    // One character of line noise inside the reply: 1030 characters are in before its last one,
    // and they look like a good reply of other data. Read again, the reply differs.
    {"LineNoiseInsideTheReply", 16,
     [](sim::Faults& f) {
       f.noiseCommand = "pdatget";
       f.noiseAt = 500;
     },
     540, 0, true},
    // Errors other than "no program there": the processor may well hold the program.
    {"RefusedWithBadData", 12,
     [](sim::Faults& f) {
       f.errorCommand = "pdatget";
       f.errorSlot = 12;
       f.errorNumber = 30;
     },
     0, 30},
    {"RefusedWithErrorZero", 3,
     [](sim::Faults& f) {
       f.errorCommand = "pdatget";
       f.errorSlot = 3;
       f.errorNumber = 100;  // "e00"
     },
     0, devlink::kErrorReplyZero},
};

INSTANTIATE_TEST_SUITE_P(EveryWay, FailedDownloadTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, WithoutAProcessorTheFirstProgramFails) {
  // Only reachable by calling the operation: the button is off while not connected, and the
  // desk refuses the call.
  app::CBackupDlg& d = Open();
  host.OnMessage(kNotice, win::IDOK);
  host.OnMessage("Program download Err!", win::IDOK);
  d.download.OnBackUpAll();
  RunUntilIdle();
  EXPECT_TRUE(processor.log().empty());
  EXPECT_EQ(host.LastMessage().text, "Program download Err!\nProgramNo = 00");
  EXPECT_TRUE(host.FileDialogs().empty());
  EXPECT_FALSE(d.guard.Busy());
  EXPECT_TRUE(Item(idc::PcList).IsWindowEnabled());
}

TEST_F(DownloadTest, CancelOnTheNoticeChangesNothing) {
  app::CBackupDlg& d = OpenConnected();
  OpenBackupOf(sim::EmptyModel(1));
  const std::string box = Item(idc::PcInfoBox).GetWindowText();
  state.device.panelLock.Assign("D");  // would show in the PC box if it were copied
  host.OnMessage(kNotice, win::IDCANCEL);
  Item(idc::BackUpAll).UserClick();
  RunUntilIdle();

  EXPECT_TRUE(processor.log().empty());
  EXPECT_EQ(Item(idc::PcInfoBox).GetWindowText(), box);
  EXPECT_EQ(Item(idc::DeviceList).GetSelCount(), 0);
  EXPECT_FALSE(d.download.BackingUp());
  EXPECT_EQ(host.FileDialogs().size(), 1u) << "the File-Open only";
}

TEST_F(DownloadTest, AFinishedBackUpReplacesAnIncompleteFileAndOffersTheRestore) {
  OpenConnected();
  // A file cut before its device information: its missing slots only look free.
  std::string cut = BackupOf(processor.model());
  cut.resize(cut.find("PanelLock Information"));
  const std::string earlier = File("cut.kxb");
  Put(earlier, cut);
  host.OnFileDialog(earlier);
  host.OnMessage("incomplete", win::IDOK);
  Item(idc::FileOpen).UserClick();
  ASSERT_TRUE(host.ScriptDone());
  ASSERT_FALSE(Item(idc::RestoreAll).IsWindowEnabled());

  PressBackUpAll();
  host.OnFileDialogCancel();
  RunUntilIdle();
  EXPECT_EQ(Frames(), PdatgetFrames(0, 50));
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled()) << "every slot now comes from the processor";
}

TEST_F(DownloadTest, CancelInTheSaveDialogKeepsTheDataForFileSaveAs) {
  app::CBackupDlg& d = OpenConnected();
  PressBackUpAll();
  host.OnFileDialogCancel();
  RunUntilIdle();
  EXPECT_EQ(Frames(), PdatgetFrames(0, 50));
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{kNotice});
  EXPECT_TRUE(Item(idc::FileSaveAs).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
  EXPECT_FALSE(d.download.BackingUp());

  const std::string path = File("later.kxb");
  host.OnFileDialog(path);
  host.OnMessage("Completed", win::IDOK);
  Item(idc::FileSaveAs).UserClick();
  ASSERT_TRUE(host.ScriptDone());
  EXPECT_EQ(Read(path), BackupOf(processor.model()));
  EXPECT_EQ(Frames(), PdatgetFrames(0, 50)) << "saving asks the processor nothing";
}

TEST_F(DownloadTest, SaveAsKxdDownloadsTheFirstSelectedProgramOnly) {
  OpenConnected();
  const std::string path = File("plate.kxd");
  host.OnFileDialog(path);
  host.OnMessage("Completed", win::IDOK);
  PressSaveAs({5, 9});
  RunUntilIdle();

  EXPECT_EQ(Frames(), PdatgetFrames(5, 5));
  EXPECT_EQ(Item(idc::DeviceList).GetSelItems(), std::vector<int>{5});
  ASSERT_EQ(host.FileDialogs().size(), 1u);
  const win::FileDialogRequest& request = host.FileDialogs()[0].request;
  EXPECT_FALSE(request.open);
  EXPECT_EQ(request.filter, "KXR-D700 Data(*.kxd)|*.kxd||");
  EXPECT_EQ(request.defaultExtension, "kxd");
  const std::string bytes = Read(path);
  EXPECT_EQ(bytes, ProgramFileBytes(processor.model(), 5));
  EXPECT_EQ(bytes.size(), 1035u);
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{path + "\n\n  Completed."});
  EXPECT_EQ(state.LastProgramPath, path);

  // Into an empty PC list: record and block are filled, but a line past the end is not shown.
  EXPECT_EQ(Item(idc::PcList).GetCount(), 0);
  EXPECT_EQ(std::string(state.pc.table[5].programName, 21), processor.model().slots[5].name);
  EXPECT_EQ(state.pc.blocks[5].Text(), sim::DataPayload(processor.model().slots[5]));
  EXPECT_TRUE(Item(idc::PcList).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::RestoreAll).IsWindowEnabled()) << "only a backup of all offers it";
  EXPECT_FALSE(Item(idc::FileSaveAs).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::SaveProgramFile).IsWindowEnabled());
}

TEST_F(DownloadTest, SaveAsKxdOfProgramZeroIntoAnEmptyListShowsItsLine) {
  OpenConnected();
  const std::string path = File("current.kxd");
  host.OnFileDialog(path);
  host.OnMessage("Completed", win::IDOK);
  PressSaveAs({0});
  RunUntilIdle();
  EXPECT_EQ(Frames(), PdatgetFrames(0, 0));
  EXPECT_EQ(Item(idc::PcList).Lines(), std::vector<std::string>{LineOf(processor.model(), 0)});
  EXPECT_EQ(Read(path), "KXR-D700VER1.10\n") << "the current program is not saved as a file";
}

TEST_F(DownloadTest, SaveAsKxdWithoutAProgramToSaveAsksNothingOfTheProcessor) {
  OpenConnected();
  ASSERT_EQ(Item(idc::DeviceList).GetText(8), " 08 : ( not used )");
  struct Case {
    const char* what;
    std::vector<int> lines;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"nothing selected", {}, {}},
      {"a slot not used", {8}, {"Select Data Not Infomation."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = host.Messages().size();
    if (!c.messages.empty()) host.OnMessage(c.messages[0], win::IDOK);
    PressSaveAs(c.lines);
    RunUntilIdle();
    EXPECT_TRUE(processor.log().empty());
    std::vector<std::string> shown = host.MessageTexts();
    shown.erase(shown.begin(), shown.begin() + static_cast<long>(before));
    EXPECT_EQ(shown, c.messages);
    if (!c.messages.empty()) {
      EXPECT_EQ(host.LastMessage().icon, win::MB_ICONINFORMATION);
      EXPECT_EQ(host.LastMessage().buttons, win::MB_OK);
    }
    EXPECT_EQ(Item(idc::DeviceList).GetSelItems(), c.lines);
    EXPECT_TRUE(host.FileDialogs().empty());
    EXPECT_FALSE(dialog->guard.Busy());
  }
}

TEST_F(DownloadTest, ANamePaddedWithZeroBytesSurvivesDownloadSaveAndOpen) {
  sim::Slot& hall = processor.model().slots[3];
  hall.name = std::string("Hall") + std::string(sim::kNameLength - 4, '\0');
  hall.info = sim::Pad("Big and bright", sim::kInfoLength);
  OpenConnected();
  const std::string path = File("zeros.kxb");
  PressBackUpAll();
  host.OnFileDialog(path);
  host.OnMessage("Completed", win::IDOK);
  RunUntilIdle();

  // The program as the processor holds it, its zero bytes kept as blanks: one whole line.
  std::string program = sim::DataPayload(hall);
  ASSERT_NE(program.find('\0'), std::string::npos);
  std::replace(program.begin(), program.end(), '\0', ' ');
  const std::string info = sim::Pad("Big and bright", sim::kInfoLength);
  EXPECT_EQ(state.pc.blocks[3].Text(), program);
  EXPECT_EQ(Item(idc::PcList).GetText(3), " 03 :   :   :Hall");
  EXPECT_EQ(std::string(state.pc.table[3].infoText, sim::kInfoLength), info);

  sim::Model saved = processor.model();
  saved.slots[3].name = sim::Pad("Hall", sim::kNameLength);
  EXPECT_EQ(Read(path), BackupOf(saved));

  // Opened again, the block holds what a restore sends: the text from offset 4 to its end.
  host.OnFileDialog(path);
  Item(idc::FileOpen).UserClick();
  ASSERT_TRUE(host.ScriptDone());
  EXPECT_EQ(state.pc.blocks[3].Text().substr(4), program.substr(4) + "\n");
  EXPECT_EQ(std::string(state.pc.table[3].infoText, sim::kInfoLength), info);
  EXPECT_EQ(Item(idc::PcList).GetText(3).substr(0, 17), " 03 :   :   :Hall");
}

TEST_F(DownloadTest, ALineBreakInANameCannotSplitTheBackupFile) {
  processor.model() = sim::EmptyModel(1);
  sim::Slot& echo = processor.model().slots[3];
  echo = sim::MakeProgram(3, "Echo", "Tape");
  // Behind the line feed, what a program line of slot 12 would start with.
  echo.name = sim::Pad("Ec\n0c00ff0000000000\r", sim::kNameLength);
  OpenConnected();
  const std::string path = File("breaks.kxb");
  PressBackUpAll();
  host.OnFileDialog(path);
  host.OnMessage("Completed", win::IDOK);
  RunUntilIdle();

  std::string program = sim::DataPayload(echo);
  std::replace_if(
      program.begin(), program.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  EXPECT_EQ(state.pc.blocks[3].Text(), program);
  host.OnFileDialog(path);
  Item(idc::FileOpen).UserClick();
  ASSERT_TRUE(host.ScriptDone());
  EXPECT_EQ(state.pc.blocks[3].Text(), program + "\n") << "one whole line";
  EXPECT_FALSE(state.pc.Used(12));
  EXPECT_TRUE(state.pc.blocks[12].Empty());
}

// "> Save as *.kxd" writes a program file only for a program the processor handed over: a
// refused read leaves the PC side as it was, a slot that turns out free is said to be free.
class SaveRefusedTest : public DownloadTest {
 protected:
  void SaveTwelveRefusedWith(int error) {
    processor.model() = sim::FullModel(1);
    OpenConnected();
    earlier = processor.model();
    earlier.slots[12].name = sim::Pad("Earlier 12", 21);
    OpenBackupOf(earlier);
    Put(File("old.kxd"), "old file");
    processor.faults().errorCommand = "pdatget";
    processor.faults().errorSlot = 12;
    processor.faults().errorNumber = error;
    // No save dialog is scripted: one that came would leave the scenario stuck.
    host.OnAnyMessage(win::IDOK);
    PressSaveAs({12});
    RunUntilIdle();
    EXPECT_EQ(Frames(), (std::vector<std::string>{"pdatget 12"}));
    EXPECT_EQ(host.FileDialogs().size(), 1u) << "only the File-Open: no save dialog";
    EXPECT_EQ(Read(File("old.kxd")), "old file");
    EXPECT_EQ(host.LastMessage().text.find("Completed"), std::string::npos);
  }
  sim::Model earlier;
};

TEST_F(SaveRefusedTest, AnotherErrorKeepsThePcLineAndSaysWhy) {
  SaveTwelveRefusedWith(30);
  EXPECT_EQ(host.LastMessage().text,
            ops::ErrorText(30) + "\nProgram download Err!\nProgramNo = 12");
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  EXPECT_EQ(Item(idc::PcList).GetText(12), LineOf(earlier, 12));
  EXPECT_FALSE(state.pc.blocks[12].Empty());
}

TEST_F(SaveRefusedTest, NoProgramThereWritesNoHeaderOnlyFile) {
  SaveTwelveRefusedWith(11);
  EXPECT_EQ(host.LastMessage().text, ops::kSelectDataNotInformation);
  EXPECT_EQ(Item(idc::PcList).GetText(12), " 12 : ( not used )") << "what the processor said";
}

// A finished back-up is loaded PC data like an opened file: a reconnect offers its restore.
TEST_F(DownloadTest, AFinishedBackUpIsOfferedForARestoreAfterAReconnect) {
  OpenConnected();
  PressBackUpAll();
  host.OnFileDialogCancel();
  RunUntilIdle();
  ASSERT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
  host.OnDialog(kDisconnectDialog, [](win::CDialog& dlg) { dlg.Item(win::IDOK).UserClick(); });
  Item(idc::Disconnect).UserClick();
  RunUntilIdle();
  ASSERT_EQ(state.CurrentDeviceId, 0);
  AnswerConnect(-1, 0);
  PressConnect();
  EXPECT_TRUE(state.pc.loaded);
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
}

}  // namespace
