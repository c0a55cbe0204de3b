// Storing one PC-side program into a slot of the processor at the desk: the Store (1) dialog
// against the simulated processor, what it shows and asks, what goes on the line, what the
// processor holds afterwards and how list 1004 is brought up to date.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/store_dlg.h"
#include "res/resource.h"
#include "tests/ops/ops_fixture.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::OpsTest;
using FrameList = std::vector<std::string>;
namespace idc = app::idc;
namespace sid = app::store_id;

constexpr char kNewName[] = "..........";
constexpr char kNewInfo[] = "....................";

// The PC side: the demo programs, with program 07 edited on the PC (and recall-locked) so that
// what the processor holds afterwards tells where it came from.
sim::Model PcModel() {
  sim::Model pc = sim::DemoModel(1);
  pc.slots[7] = sim::MakeProgram(7, "Snare from the PC", "Tuned at the desk.", false, true);
  return pc;
}

class StoreTest : public OpsTest {
 protected:
  // Connected to the processor with `pc` opened as the PC side; the processor's log is empty.
  app::CBackupDlg& ConnectedWithPcSide() {
    return ConnectedThenOpened(testing_support::BackupOf(pc));
  }
  // What the operator does once the Store (1) dialog is up.
  void InStore(std::function<void(app::CStoreDlg&)> act) {
    host.OnDialog(res::IDD_STORE, [act](win::CDialog& d) { act(static_cast<app::CStoreDlg&>(d)); });
  }
  void AwaitSlot(app::CStoreDlg& s) {
    host.RunUntil([&s] { return s.exchangeBusy == 0; }, -1, "the slot read");
  }
  // Selects line `line` of the PC list and presses "<<   Store (1)"; the script acts meanwhile.
  void StoreFromPcLine(int line) {
    Item(idc::PcList).UserClickLine(line);
    Item(idc::StoreOne).UserClick();
    RunUntilIdle();
  }
  std::string Name(int slot) const { return processor.model().slots[slot].name; }
  static std::string RecordName(const data::ProgramRecord& r) {
    return std::string(r.programName, sizeof r.programName);
  }

  sim::Model pc = PcModel();
};

TEST_F(StoreTest, ProposesTheSlotTheProgramCameFromAndAsksBeforeReplacingIt) {
  app::CBackupDlg& d = ConnectedWithPcSide();
  InStore([&](app::CStoreDlg& s) {
    EXPECT_EQ(s.GetWindowText(), "Store (1)");
    EXPECT_EQ(s.Item(sid::SourceNumber).GetWindowText(), "07");
    EXPECT_EQ(s.Item(sid::SourceName).GetWindowText(), pc.slots[7].name);
    EXPECT_EQ(s.Item(sid::SourceInfo).GetWindowText(), pc.slots[7].info);
    for (int id :
         {sid::SourceNumber, sid::SourceName, sid::SourceInfo, sid::TargetName, sid::TargetInfo}) {
      EXPECT_FALSE(s.Item(id).IsWindowEnabled()) << id;
    }
    const win::Control& slots = s.Item(sid::SlotList);
    ASSERT_EQ(slots.GetCount(), 51);
    EXPECT_EQ(slots.GetText(0), "New");
    EXPECT_EQ(slots.GetText(1), "01");
    EXPECT_EQ(slots.GetText(50), "50");
    EXPECT_EQ(slots.GetCurSel(), 7);
    EXPECT_EQ(s.exchangeBusy, 1);

    AwaitSlot(s);
    EXPECT_EQ(s.Item(sid::TargetName).GetWindowText(), Name(7));
    EXPECT_EQ(s.Item(sid::TargetInfo).GetWindowText(), processor.model().slots[7].info);
    EXPECT_EQ(s.GetFocus(), &s.Item(win::IDOK));

    s.Item(win::IDOK).UserClick();  // the question is answered Cancel: back to the dialog
    EXPECT_FALSE(s.HasEnded());
    EXPECT_EQ(Frames(), (FrameList{"pinfget 07"}));
    s.Item(win::IDOK).UserClick();  // and OK this time
  });
  host.OnMessage(ops::kReplaceQuestion, win::IDCANCEL);
  host.OnMessage(ops::kReplaceQuestion, win::IDOK);
  host.OnMessage("Program store OK!", win::IDOK);
  StoreFromPcLine(7);

  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(Frames(), (FrameList{"pinfget 07", "pdatset 07", "pinfget 07"}));
  ASSERT_EQ(host.Messages().size(), 3u);
  const testing_support::MessageRecord& question = host.Messages()[0];
  EXPECT_EQ(question.text, "Replace existing KXR-D700 ProgramData ?");
  EXPECT_EQ(question.icon, win::MB_ICONQUESTION);
  EXPECT_EQ(question.buttons, win::MB_OKCANCEL);
  EXPECT_EQ(question.defaultButton, win::IDOK);
  EXPECT_EQ(question.ownerTemplateId, res::IDD_STORE) << "the desk's question, the dialog's box";
  const testing_support::MessageRecord& done = host.Messages()[2];
  EXPECT_EQ(done.text, "Program store OK!\nProgramNo = 07");
  EXPECT_EQ(done.icon, win::MB_ICONINFORMATION);
  EXPECT_EQ(done.buttons, win::MB_OK);
  EXPECT_EQ(done.ownerTemplateId, res::IDD_STORE);

  // The processor holds the PC's program, flags and data included.
  const sim::Slot& stored = processor.model().slots[7];
  EXPECT_EQ(stored.name, pc.slots[7].name);
  EXPECT_EQ(stored.info, pc.slots[7].info);
  EXPECT_EQ(stored.data, pc.slots[7].data);
  EXPECT_EQ(stored.recallLock, 0xff);
  // List 1004 was re-read for the slot; record 00 names the stored program as the current one.
  EXPECT_EQ(Item(idc::DeviceList).GetText(7), " 07 : L :   :" + pc.slots[7].name);
  EXPECT_EQ(d.GetFocus(), &Item(idc::DeviceList));
  EXPECT_EQ(d.lastStore.slot, 7);
  EXPECT_EQ(state.device.table[0].programNumber, 7);
  EXPECT_EQ(state.device.table[0].recallLock, 0);
  EXPECT_EQ(state.device.table[0].overwriteAllowed, 255);
  EXPECT_FALSE(d.guard.Busy());
  EXPECT_FALSE(host.WaitCursorShown());
}

// "New" leaves the choice of slot to the processor, which has two ways of taking it.
struct NewRow {
  const char* name;
  sim::NewProgramMode mode;
  int reported;  // the number in the confirmation
  int written;   // the slot the processor wrote (0: the current program)
};
void PrintTo(const NewRow& row, std::ostream* os) { *os << row.name; }

class StoreNewTest : public StoreTest, public ::testing::WithParamInterface<NewRow> {};

TEST_P(StoreNewTest, AnOccupiedSlotThenNewStoresWithoutAQuestionAndShowsTheReportedNumber) {
  const NewRow& row = GetParam();
  processor.SetNewProgramMode(row.mode);
  app::CBackupDlg& d = ConnectedWithPcSide();
  InStore([&](app::CStoreDlg& s) {
    AwaitSlot(s);
    ASSERT_EQ(s.slotOccupied, -1) << "slot 07 holds a program";
    s.Item(sid::SlotList).UserClickLine(0);
    // Nothing to read: the dots are there at once.
    EXPECT_EQ(s.exchangeBusy, 0);
    EXPECT_EQ(s.Item(sid::TargetName).GetWindowText(), kNewName);
    EXPECT_EQ(s.Item(sid::TargetInfo).GetWindowText(), kNewInfo);
    s.Item(win::IDOK).UserClick();
  });
  host.OnMessage("Program store OK!", win::IDOK);
  StoreFromPcLine(7);

  // The current program is re-read, and so is the slot the processor reported.
  char reportedSlot[16];
  std::snprintf(reportedSlot, sizeof reportedSlot, "pinfget %02d", row.reported);
  EXPECT_EQ(Frames(), (FrameList{"pinfget 07", "pdatset 00", "pinfget 00", reportedSlot}));
  EXPECT_EQ(processor.log()[1].frame.substr(0, 7), "(01P000");
  EXPECT_EQ(host.MessageTexts(),
            (std::vector<std::string>{
                "Program store OK!\nProgramNo = " + std::string(row.reported < 10 ? "0" : "") +
                std::to_string(row.reported)}));
  EXPECT_EQ(processor.model().slots[row.written].name, pc.slots[7].name);
  EXPECT_EQ(processor.model().slots[0].name, pc.slots[7].name);
  EXPECT_EQ(Name(7), sim::DemoModel(1).slots[7].name) << "slot 07 is left alone";
  // Nothing was stored into a numbered slot: the current program is re-read.
  EXPECT_EQ(d.lastStore.slot, 0);
  EXPECT_EQ(Item(idc::DeviceList).GetText(0), " 00 : L :   :" + pc.slots[7].name);
  EXPECT_EQ(state.device.table[0].programNumber, row.reported);
  // List 1004 shows where the program went, not " ( not used )".
  const std::string line = Item(idc::DeviceList).GetText(row.reported);
  EXPECT_NE(line.find(processor.model().slots[row.reported].name), std::string::npos) << line;
  EXPECT_EQ(line.find("not used"), std::string::npos) << line;
}

const NewRow kNewRows[] = {
    {"ReplacesTheCurrentProgram", sim::NewProgramMode::CurrentProgram, 9, 0},
    {"TakesTheFirstFreeSlot", sim::NewProgramMode::FirstFreeSlot, 8, 8},
};
INSTANTIATE_TEST_SUITE_P(ProcessorChoice, StoreNewTest, ::testing::ValuesIn(kNewRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ExitEscAndTheCloseBoxWaitForTheSlotReadAndClosingReReadsTheCurrentProgram) {
  app::CBackupDlg& d = ConnectedWithPcSide();
  processor.faults().silentSlot = 7;         // the read of 07 runs out its 10 s
  state.device.table[0].programNumber = 33;  // not what the processor holds
  InStore([&](app::CStoreDlg& s) {
    auto tryToLeave = [&] {
      s.Item(win::IDCANCEL).UserClick();
      s.UserPressEscape();
      s.UserCloseBox();
      s.Item(win::IDOK).UserClick();
      EXPECT_FALSE(s.HasEnded());
    };
    tryToLeave();
    host.RunFor(9900);
    tryToLeave();
    AwaitSlot(s);
    EXPECT_EQ(s.Item(sid::TargetName).GetWindowText(), "Not Used");
    EXPECT_EQ(s.Item(sid::TargetInfo).GetWindowText(), "Not Used");
    EXPECT_EQ(s.slotOccupied, 0);
    s.UserPressEscape();
    EXPECT_TRUE(s.HasEnded());
  });
  StoreFromPcLine(7);

  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(Frames(), (FrameList{"pinfget 07", "pinfget 00"}));
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_EQ(d.lastStore.slot, 0);
  EXPECT_EQ(state.device.table[0].programNumber, 9) << "program 00 was re-read";
  EXPECT_EQ(Item(idc::DeviceList).Lines(), ExpectedLines(51));
}

// A store the processor refuses, or does not answer, is reported and still ends the dialog.
struct FailedStoreRow {
  const char* name;
  std::function<void(sim::Processor&)> arrange;
  const char* message;
};
void PrintTo(const FailedStoreRow& row, std::ostream* os) { *os << row.name; }

class StoreFailureTest : public StoreTest, public ::testing::WithParamInterface<FailedStoreRow> {};

TEST_P(StoreFailureTest, IsReportedWithTheSlotAndTheSlotIsReRead) {
  const FailedStoreRow& row = GetParam();
  app::CBackupDlg& d = ConnectedWithPcSide();
  row.arrange(processor);
  InStore([&](app::CStoreDlg& s) {
    AwaitSlot(s);
    s.Item(win::IDOK).UserClick();
  });
  host.OnMessage(ops::kReplaceQuestion, win::IDOK);
  host.OnAnyMessage(win::IDOK);
  StoreFromPcLine(7);

  EXPECT_TRUE(host.ScriptDone()) << "the dialog closed after the message";
  EXPECT_EQ(Frames(), (FrameList{"pinfget 07", "pdatset 07", "pinfget 07"}));
  ASSERT_EQ(host.Messages().size(), 2u);
  EXPECT_EQ(host.LastMessage().text, row.message);
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  // The line shows what the processor holds now, whether the store took place or not.
  EXPECT_EQ(Item(idc::DeviceList).GetText(7), ExpectedLine(7));
  EXPECT_EQ(d.lastStore.slot, 7);
  EXPECT_EQ(state.device.table[0].programNumber, 9) << "the current program is unchanged";
}

const FailedStoreRow kFailedStores[] = {
    {"NoSpace",
     [](sim::Processor& p) {
       p.faults().errorCommand = "pdatset";
       p.faults().errorNumber = 12;
     },
     "There is not the space of new storing.\nProgramNo = 07"},
    {"Protected", [](sim::Processor& p) { p.model().slots[7].overwriteAllowed = 0; },
     "The program is protected.\nProgramNo = 07"},
    {"UnknownErrorNumber",
     [](sim::Processor& p) {
       p.faults().errorCommand = "pdatset";
       p.faults().errorNumber = 99;
     },
     "Non Err Code.\nProgramNo = 07"},
    {"ReplyCutShort",
     [](sim::Processor& p) {
       p.faults().cutCommand = "pdatset";
       p.faults().cutAfter = 3;
     },
     "Program store Err!"},
};
INSTANTIATE_TEST_SUITE_P(Replies, StoreFailureTest, ::testing::ValuesIn(kFailedStores),
                         [](const auto& info) { return std::string(info.param.name); });

// The slot read of 07 answered with an error: "no program there" (11, 16, 17) makes the slot free;
// any other error says nothing of what it holds, so the dialog shows the error and asks before a
// store there, as for a slot in use.
struct RefusedReadRow {
  const char* name;
  int error;
  const char* shown;  // in the name box
  bool asks;          // "Store Exec" asks the replace question
};
void PrintTo(const RefusedReadRow& row, std::ostream* os) { *os << row.name; }

class StoreRefusedReadTest : public StoreTest,
                             public ::testing::WithParamInterface<RefusedReadRow> {};

TEST_P(StoreRefusedReadTest, AnErrorOtherThanNoProgramIsShownAndCountsTheSlotAsOccupied) {
  const RefusedReadRow& row = GetParam();
  ConnectedWithPcSide();
  processor.faults().errorCommand = "pinfget";
  processor.faults().errorSlot = 7;
  processor.faults().errorNumber = row.error;
  InStore([&](app::CStoreDlg& s) {
    AwaitSlot(s);
    EXPECT_EQ(s.Item(sid::TargetName).GetWindowText(), row.shown);
    EXPECT_EQ(s.slotOccupied, row.asks ? -1 : 0)
        << "error " << row.error << " must count the slot as " << (row.asks ? "occupied" : "free");
    s.Item(win::IDOK).UserClick();
    if (row.asks) {
      EXPECT_FALSE(s.HasEnded()) << "the question was answered Cancel";
      s.Item(win::IDCANCEL).UserClick();
    }
  });
  // The replace question is answered Cancel; where none is due, the store's report is taken.
  host.OnAnyMessage(row.asks ? win::IDCANCEL : win::IDOK);
  StoreFromPcLine(7);

  const std::vector<std::string> texts = host.MessageTexts();
  const bool asked = std::find(texts.begin(), texts.end(), ops::kReplaceQuestion) != texts.end();
  EXPECT_EQ(asked, row.asks) << "a slot whose read was refused with error " << row.error
                             << (row.asks ? " was replaced without the replace question"
                                          : " is free: no question");
  const FrameList f = Frames();
  EXPECT_EQ(std::find(f.begin(), f.end(), "pdatset 07") != f.end(), !row.asks);
}

const RefusedReadRow kRefusedReads[] = {
    {"NoProgram", 11, "Not Used", false},
    {"NoSpecialProgram", 17, "Not Used", false},
    {"InjusticeData", 30, "There was injustice data in the data that received it.", true},
    {"WrongCommand", 3, "The command is wrong.", true},
};
INSTANTIATE_TEST_SUITE_P(SlotRead, StoreRefusedReadTest, ::testing::ValuesIn(kRefusedReads),
                         [](const auto& info) { return std::string(info.param.name); });

// Slot changes while the read of the proposed slot 07 waits.
struct SlotChangeRow {
  const char* name;
  std::vector<int> clicks;  // lines of list 1391, clicked one after the other
  FrameList reads;          // the slot reads that go on the line
  int shown;                // the slot the boxes end up showing (0: "New")
};
void PrintTo(const SlotChangeRow& row, std::ostream* os) { *os << row.name; }

class StoreSlotChangeTest : public StoreTest,
                            public ::testing::WithParamInterface<SlotChangeRow> {};

TEST_P(StoreSlotChangeTest, EachReplyFillsItsOwnSlotAndTheBoxesShowTheLastChoice) {
  const SlotChangeRow& row = GetParam();
  ConnectedWithPcSide();
  // Changed at the panel since the list was read: the waiting reply brings the new name.
  processor.model().slots[7].name = sim::Pad("Renamed at the panel", sim::kNameLength);
  InStore([&](app::CStoreDlg& s) {
    for (int line : row.clicks) s.Item(sid::SlotList).UserClickLine(line);
    AwaitSlot(s);
    EXPECT_EQ(s.Item(sid::SlotList).GetCurSel(), row.clicks.back());
    EXPECT_EQ(s.targetSlot, row.clicks.back());
    if (row.shown == 0) {
      EXPECT_EQ(s.Item(sid::TargetName).GetWindowText(), kNewName);
      EXPECT_EQ(s.slotOccupied, 0);
    } else {
      EXPECT_EQ(s.Item(sid::TargetName).GetWindowText(), Name(row.shown));
      EXPECT_EQ(s.Item(sid::TargetInfo).GetWindowText(), processor.model().slots[row.shown].info);
      EXPECT_EQ(s.slotOccupied, -1);
    }
    s.Item(win::IDCANCEL).UserClick();
  });
  StoreFromPcLine(7);

  FrameList expected = row.reads;
  expected.push_back("pinfget 00");
  EXPECT_EQ(Frames(), expected);
  EXPECT_EQ(RecordName(state.device.table[7]), Name(7));
  EXPECT_EQ(RecordName(state.device.table[3]), Name(3));
  EXPECT_EQ(RecordName(state.device.table[12]), Name(12));
}

const SlotChangeRow kSlotChanges[] = {
    {"TwoChangesReadOnlyTheLast", {12, 3}, {"pinfget 07", "pinfget 03"}, 3},
    {"BackToTheWaitingSlotReadsNothingMore", {12, 7}, {"pinfget 07"}, 7},
    {"ToNewShowsTheDotsAfterTheReply", {0}, {"pinfget 07"}, 0},
};
INSTANTIATE_TEST_SUITE_P(DuringTheRead, StoreSlotChangeTest, ::testing::ValuesIn(kSlotChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, AProgramWhoseNumberNamesNoSlotWaitsForTheOperatorsChoice) {
  ConnectedWithPcSide();
  state.pc.table[7].programNumber = 60;
  InStore([&](app::CStoreDlg& s) {
    EXPECT_EQ(s.Item(sid::SourceNumber).GetWindowText(), "60");
    EXPECT_EQ(s.Item(sid::SlotList).GetCurSel(), win::LB_ERR);
    EXPECT_EQ(s.exchangeBusy, 0);
    s.Item(win::IDOK).UserClick();
    EXPECT_FALSE(s.HasEnded());
    EXPECT_TRUE(Frames().empty()) << "nothing asked, nothing stored";

    s.Item(sid::SlotList).UserClickLine(8);  // a free slot
    AwaitSlot(s);
    EXPECT_EQ(s.Item(sid::TargetName).GetWindowText(), "Not Used");
    s.Item(win::IDOK).UserClick();  // free: no question
  });
  host.OnMessage("Program store OK!", win::IDOK);
  StoreFromPcLine(7);

  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(Frames(), (FrameList{"pinfget 08", "pdatset 08", "pinfget 08"}));
  EXPECT_EQ(host.MessageTexts(), (std::vector<std::string>{"Program store OK!\nProgramNo = 08"}));
  EXPECT_EQ(Name(8), pc.slots[7].name);
  EXPECT_EQ(Item(idc::DeviceList).GetText(8), " 08 : L :   :" + pc.slots[7].name);
}

TEST_F(StoreTest, WithoutAProgramSelectedNothingOpens) {
  ConnectedWithPcSide();
  const size_t dialogs = host.DialogsOpened().size();

  Item(idc::PcList).UserFocus();  // offers the button, selects nothing
  ASSERT_TRUE(Item(idc::StoreOne).IsWindowEnabled());
  Item(idc::StoreOne).UserClick();
  EXPECT_TRUE(host.Messages().empty());

  host.OnMessage("Select Data", win::IDOK);
  StoreFromPcLine(8);  // " 08 : ( not used )"
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.LastMessage().text, "Select Data Not Infomation.");
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONINFORMATION);

  EXPECT_EQ(host.DialogsOpened().size(), dialogs);
  EXPECT_TRUE(Frames().empty());
}

}  // namespace
