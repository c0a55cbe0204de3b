// Reading the program list after a connect, and refreshing one line of it, against the simulated
// processor: what goes on the line, what list 1004 shows, and what the window offers afterwards.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "ops/link_session.h"
#include "tests/ops/ops_fixture.h"

namespace {

using testing_support::OpsTest;
namespace idc = app::idc;

class ProgramListTest : public OpsTest {
 protected:
  void StartConnect() {
    AnswerConnect(-1, 0);
    Item(idc::Connect).UserClick();
  }
};

TEST_F(ProgramListTest, AnErrorReplyMarksTheSlotNotUsedAndTheReadGoesOn) {
  ASSERT_TRUE(processor.model().slots[5].used);
  processor.faults().errorCommand = "pinfget";
  processor.faults().errorSlot = 5;
  processor.faults().errorNumber = 11;
  Open();
  StartConnect();
  RunUntilIdle();

  std::vector<std::string> expected = ExpectedLines(51);
  expected[5] = " 05 : ( not used )";
  EXPECT_EQ(Item(idc::DeviceList).Lines(), expected);
  EXPECT_EQ(state.device.table[5].notUsed, 255);
  EXPECT_TRUE(Item(idc::BackUpAll).IsWindowEnabled());
  EXPECT_TRUE(host.Messages().empty());
}

// Any other error, and a reply of another kind, says nothing of the slot: the read ends as a read
// without a reply does, and no line claims that slot 05 is free.
struct UnusableRow {
  const char* name;
  int error;  // 0: a reply of another kind
  std::string message;
};
void PrintTo(const UnusableRow& row, std::ostream* os) { *os << row.name; }

class UnusableReplyTest : public ProgramListTest,
                          public ::testing::WithParamInterface<UnusableRow> {};

TEST_P(UnusableReplyTest, EndsTheReadAsNoReplyDoes) {
  const UnusableRow& row = GetParam();
  if (row.error != 0) {
    processor.faults().errorCommand = "pinfget";
    processor.faults().errorSlot = 5;
    processor.faults().errorNumber = row.error;
  } else {
    processor.faults().garbage = "(01Z";
    processor.faults().garbageCommand = "pinfget";
  }
  Open();
  StartConnect();
  host.OnMessage("Cannot connect", win::IDOK);
  RunUntilIdle();

  EXPECT_EQ(host.LastMessage().text, row.message);
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  EXPECT_EQ(state.CurrentDeviceId, 0);
  const int readBefore = row.error != 0 ? 5 : 0;
  EXPECT_EQ(Item(idc::DeviceList).Lines(), ExpectedLines(readBefore));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UnusableReplyTest,
    ::testing::ValuesIn(std::vector<UnusableRow>{
        {"BadData", 30,
         "Cannot connect KXR-D700(ID=1)\nThe program list stopped at program 05 (5 of 51 read): "
         "the processor refused its read.\n\nProgramNo = 05: " +
             ops::ErrorText(30)},
        {"WrongArgument", 2,
         "Cannot connect KXR-D700(ID=1)\nThe program list stopped at program 05 (5 of 51 read): "
         "the processor refused its read.\n\nProgramNo = 05: " +
             ops::ErrorText(2)},
        {"AnotherKind", 0,
         "Cannot connect KXR-D700(ID=1)\nThe program list stopped at program 00 (none read): no "
         "usable answer came."},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramListTest, ANameEndedByZeroBytesKeepsTheInformationBehindIt) {
  // Names may be padded with zero bytes instead of blanks; what follows the name is still there.
  processor.model().slots[3].name = std::string("Hall") + std::string(sim::kNameLength - 4, '\0');
  processor.model().slots[3].info = sim::Pad("Big and bright", sim::kInfoLength);
  Open();
  StartConnect();
  RunUntilIdle();

  const data::ProgramRecord& r = state.device.table[3];
  EXPECT_EQ(std::string(r.infoText, sizeof r.infoText),
            sim::Pad("Big and bright", sim::kInfoLength));
  EXPECT_EQ(Item(idc::DeviceList).GetText(3), " 03 :   :   :Hall");
}

// "Stop" during the list read: the box says where it stopped (the reply of 12 was under way, and
// taken), the link is closed.
TEST_F(ProgramListTest, AListReadStoppedSaysAtWhichProgram) {
  Open();
  StartConnect();
  host.OnMessage("Stopped.", win::IDOK);
  host.RunUntil([this] { return Frames().size() > 3 && Frames().back() == "pinfget 12"; });
  Item(idc::Stop).UserClick();
  RunUntilIdle();
  EXPECT_EQ(host.LastMessage().text,
            "Stopped.\nThe program list was not read to its end (stopped before program 13), and "
            "the link is closed: connect again to read it.");
  EXPECT_EQ(state.CurrentDeviceId, 0);
}

TEST_F(ProgramListTest, AProcessorThatStopsAnsweringAtSlot17EndsTheConnection) {
  processor.faults().silentFromFrame = 3 + 17 + 1;  // hello, devinfget, plockinf, slots 00-16
  app::CBackupDlg& d = Open();
  StartConnect();
  host.OnMessage("Cannot connect", win::IDOK);
  RunUntilIdle();

  EXPECT_EQ(Frames().back(), "pinfget 17") << "and no goodbye to a processor that is gone";
  const int64_t askedAt = processor.log().back().atUs / 1000;
  ASSERT_EQ(host.Messages().size(), 1u);
  const testing_support::MessageRecord m = host.LastMessage();
  // The first line is the tool's own; the second says where the list read stopped, and why.
  EXPECT_EQ(m.text,
            "Cannot connect KXR-D700(ID=1)\nThe program list stopped at program 17 (17 of 51 "
            "read): no usable answer came.");
  EXPECT_EQ(m.icon, win::MB_ICONWARNING);
  EXPECT_EQ(m.buttons, win::MB_OK);
  EXPECT_GE(m.shownAtMs - askedAt, 10000);
  EXPECT_LE(m.shownAtMs - askedAt, 10200);

  EXPECT_EQ(Item(idc::DeviceList).Lines(), ExpectedLines(17));
  EXPECT_FALSE(Item(idc::DeviceList).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::Connect).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::Disconnect).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::BackUpAll).IsWindowEnabled());
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_FALSE(device.IsOpen());
  // The window claims no connection that is gone: it reads as after a confirmed disconnect.
  for (int box : {idc::ComPort, idc::DeviceId, idc::DeviceInfoBox}) {
    EXPECT_EQ(Item(box).GetWindowText(), " ") << box;
  }
  EXPECT_EQ(d.sequenceRunning, 0);
  EXPECT_FALSE(host.WaitCursorShown());

  // Nothing is left to say goodbye to: Exit ends at once.
  Item(idc::Exit).UserClick();
  EXPECT_TRUE(d.HasEnded());
  EXPECT_EQ(host.DialogsOpened(), (std::vector<int>{102, kConnectDialog}));
}

TEST_F(ProgramListTest, CloseRequestsDuringTheReadAreRefused) {
  app::CBackupDlg& d = Open();
  StartConnect();
  host.RunUntil([&] { return d.programList.At() == 10; });
  Item(idc::Exit).UserClick();
  d.UserCloseBox();
  d.UserSysCommand(win::SC_CLOSE);
  EXPECT_TRUE(host.IsOpen(d));
  RunUntilIdle();

  EXPECT_EQ(host.DialogsOpened(), (std::vector<int>{102, kConnectDialog}));
  EXPECT_EQ(Item(idc::DeviceList).Lines(), ExpectedLines(51));
  EXPECT_EQ(state.CurrentDeviceId, 1);
}

TEST_F(ProgramListTest, ARefreshRewritesOnlyItsLineAndFocusesTheList) {
  app::CBackupDlg& d = Open();
  StartConnect();
  RunUntilIdle();
  const std::vector<std::string> before = Item(idc::DeviceList).Lines();

  processor.model().slots[12] = sim::MakeProgram(12, "Stored at the desk", "", true, true);
  processor.model().slots[13] = sim::MakeProgram(13, "Not asked for", "");
  processor.ClearLog();
  ASSERT_EQ(d.programList.StartProgramRefresh(12), 1);
  RunUntilIdle();

  EXPECT_EQ(Frames(), (std::vector<std::string>{"pinfget 12"}));
  std::vector<std::string> expected = before;
  expected[12] = " 12 : L : P :" + sim::Pad("Stored at the desk", sim::kNameLength);
  EXPECT_EQ(Item(idc::DeviceList).Lines(), expected);
  EXPECT_EQ(d.GetFocus(), &Item(idc::DeviceList));
  EXPECT_TRUE(Item(idc::SaveProgramFile).IsWindowEnabled()) << "the list's focus handler ran";
  EXPECT_FALSE(host.WaitCursorShown());
  EXPECT_EQ(d.sequenceRunning, 0);

  // A refresh the processor does not answer leaves the line as it was, silently.
  processor.model().slots[12] = sim::MakeProgram(12, "Changed again", "");
  processor.faults().silentSlot = 12;
  d.programList.StartProgramRefresh(12);
  RunUntilIdle();
  EXPECT_EQ(Item(idc::DeviceList).Lines(), expected);
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_FALSE(host.WaitCursorShown());

  // Past the last slot there is nothing to ask.
  processor.ClearLog();
  d.programList.StartProgramRefresh(51);
  RunUntilIdle();
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(state.CurrentDeviceId, 1);
}

}  // namespace
