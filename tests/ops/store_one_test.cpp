// The exchanges of the Store (1) dialog without the dialog: StoreOne on a plain window of the test,
// beside the connected main dialog, against the simulated processor. What each exchange reports,
// what it leaves in the device side and the sequence state, and that nothing is shown.
#include "ops/store_one.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "res/resource.h"
#include "tests/ops/ops_fixture.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::OpsTest;
using FrameList = std::vector<std::string>;
using Holds = ops::SlotReading::Holds;
using Result = ops::StoreOutcome::Result;
namespace timer = ops::store_timer;

win::DialogTemplate PlainTemplate() {
  win::DialogTemplate t;
  t.id = 903;
  t.caption = "plain";
  return t;
}

// A window with no controls, for StoreOne's boxes; StoreOne keeps its own timers. The link, the
// state and the sides are the main dialog's.
class PlainWindow : public win::CDialog {
 public:
  explicit PlainWindow(app::CBackupDlg& d)
      : win::CDialog(d.host(), PlainTemplate()), ctx(d.ctx.WithTimers(d.host())), store(ctx) {
    store.onSlotRead = [this](const ops::SlotReading& r) { readings.push_back(r); };
    store.onStored = [this](const ops::StoreOutcome& o) { outcomes.push_back(o); };
  }

  ops::Context ctx;
  ops::StoreOne store;
  std::vector<ops::SlotReading> readings;
  std::vector<ops::StoreOutcome> outcomes;
};

class StoreOneTest : public OpsTest {
 protected:
  // Connected, with the demo programs and program 07 edited on the PC as the PC side; the
  // processor's log is empty and the plain window is open.
  void SetUp() override {
    OpsTest::SetUp();
    // The current program is recall-locked and protected: a store that makes another program the
    // current one must clear both in the device side's record 00.
    processor.model().slots[0].recallLock = 0xff;
    processor.model().slots[0].overwriteAllowed = 0;
    pc.slots[7] = sim::MakeProgram(7, "Snare from the PC", "Tuned at the desk.", false, true);
    app::CBackupDlg& d = ConnectedThenOpened(testing_support::BackupOf(pc));
    window = std::make_unique<PlainWindow>(d);
    host.Open(*window);
  }
  void TearDown() override {
    window.reset();
    OpsTest::TearDown();
  }
  void AwaitExchange() {
    host.RunUntil([this] { return !window->store.Busy(); }, "the exchange");
  }
  ops::StoreOutcome StoreAndAwait(int program, int slot) {
    EXPECT_TRUE(window->store.Store(program, slot));
    EXPECT_TRUE(host.HasTimer(window->store.timers(), static_cast<int>(timer::StoreResult)));
    AwaitExchange();
    EXPECT_FALSE(host.HasTimer(window->store.timers(), static_cast<int>(timer::StoreResult)));
    EXPECT_TRUE(host.Messages().empty()) << "StoreOne shows nothing";
    EXPECT_EQ(window->outcomes.size(), 1u);
    return window->outcomes.empty() ? ops::StoreOutcome{} : window->outcomes.back();
  }
  static std::string RecordName(const data::ProgramRecord& r) {
    return std::string(r.programName, ::strnlen(r.programName, sizeof r.programName));
  }

  sim::Model pc = sim::DemoModel(1);
  std::unique_ptr<PlainWindow> window;
};

TEST_F(StoreOneTest, ReadsWhatSlotsHoldIntoTheDeviceSideOneAtATime) {
  processor.model().slots[7].name = sim::Pad("Renamed at the panel", sim::kNameLength);
  processor.faults().errorCommand = "pinfget";
  processor.faults().errorSlot = 12;
  processor.faults().errorNumber = 30;
  ops::StoreOne& store = window->store;
  // Each reading starts the next one from its callback, as the dialog does for the newest choice.
  window->store.onSlotRead = [&](const ops::SlotReading& r) {
    window->readings.push_back(r);
    if (r.slot == 7) {
      EXPECT_TRUE(store.ReadSlot(8));
    } else if (r.slot == 8) {
      EXPECT_TRUE(store.ReadSlot(12));
    }
  };

  ASSERT_TRUE(store.ReadSlot(7));
  EXPECT_TRUE(store.Busy());
  EXPECT_TRUE(host.HasTimer(window->store.timers(), static_cast<int>(timer::SlotRead)));
  EXPECT_FALSE(host.HasTimer(*dialog, static_cast<int>(timer::SlotRead)));
  EXPECT_FALSE(store.ReadSlot(3)) << "one exchange at a time";
  EXPECT_FALSE(store.Store(7, 3)) << "one exchange at a time";
  host.RunUntil([&] { return window->readings.size() == 3 && !store.Busy(); }, "three readings");

  EXPECT_EQ(Frames(), (FrameList{"pinfget 07", "pinfget 08", "pinfget 12"}));
  ASSERT_EQ(window->readings.size(), 3u);
  const ops::SlotReading& used = window->readings[0];
  EXPECT_EQ(used.slot, 7);
  EXPECT_EQ(used.holds, Holds::Program);
  EXPECT_EQ(used.name, processor.model().slots[7].name);
  EXPECT_EQ(used.info, processor.model().slots[7].info);
  EXPECT_EQ(RecordName(state.device.table[7]), processor.model().slots[7].name);
  const ops::SlotReading& free = window->readings[1];
  EXPECT_EQ(free.slot, 8);
  EXPECT_EQ(free.holds, Holds::Nothing);
  const ops::SlotReading& refused = window->readings[2];
  EXPECT_EQ(refused.slot, 12);
  EXPECT_EQ(refused.holds, Holds::Unknown);
  EXPECT_EQ(refused.error, 30);
  EXPECT_EQ(RecordName(state.device.table[12]), processor.model().slots[12].name)
      << "the record of a slot that may hold a program is kept";
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_FALSE(host.HasTimer(window->store.timers(), static_cast<int>(timer::SlotRead)));
}

TEST_F(StoreOneTest, StoresAProgramIntoASlotAndTheProcessorHoldsIt) {
  ASSERT_FALSE(processor.model().slots[8].used);
  ASSERT_NE(state.device.table[0].recallLock, 0) << "the list read saw the current program's lock";
  ASSERT_EQ(state.device.table[0].overwriteAllowed, 0) << "and its protection";
  const ops::StoreOutcome outcome = StoreAndAwait(7, 8);

  EXPECT_EQ(Frames(), (FrameList{"pdatset 08"}));
  EXPECT_EQ(outcome.result, Result::Stored);
  EXPECT_EQ(outcome.number, 8);
  EXPECT_EQ(outcome.Text(), "Program store OK!\nProgramNo = 08");
  EXPECT_EQ(outcome.Icon(), ops::box::kInformation);
  const sim::Slot& stored = processor.model().slots[8];
  EXPECT_TRUE(stored.used);
  EXPECT_EQ(stored.name, pc.slots[7].name);
  EXPECT_EQ(stored.info, pc.slots[7].info);
  EXPECT_EQ(stored.data, pc.slots[7].data);
  EXPECT_EQ(window->store.Stored().slot, 8);
  EXPECT_EQ(window->store.Stored().reported, 0);
  EXPECT_EQ(state.device.table[0].programNumber, 8);
  EXPECT_EQ(state.device.table[0].recallLock, 0)
      << "the current program's recall lock was not cleared after the store";
  EXPECT_EQ(state.device.table[0].overwriteAllowed, 255)
      << "the current program's protection was not cleared after the store";
}

TEST_F(StoreOneTest, StoringAsNewReportsTheNumberTheProcessorChose) {
  processor.SetNewProgramMode(sim::NewProgramMode::FirstFreeSlot);
  const ops::StoreOutcome outcome = StoreAndAwait(7, 0);

  EXPECT_EQ(Frames(), (FrameList{"pdatset 00"}));
  EXPECT_EQ(outcome.slot, 0);
  EXPECT_EQ(outcome.result, Result::Stored);
  EXPECT_EQ(outcome.number, 8);
  EXPECT_EQ(outcome.Text(), "Program store OK!\nProgramNo = 08");
  EXPECT_EQ(processor.model().slots[8].name, pc.slots[7].name);
  EXPECT_EQ(window->store.Stored().slot, 0);
  EXPECT_EQ(window->store.Stored().reported, 8);
  EXPECT_EQ(state.device.table[0].programNumber, 8);
}

TEST_F(StoreOneTest, ARefusedStoreReportsTheErrorAndLeavesTheCurrentProgram) {
  processor.faults().errorCommand = "pdatset";
  processor.faults().errorNumber = 12;
  const int current = state.device.table[0].programNumber;
  const std::string before = processor.model().slots[7].name;
  const ops::StoreOutcome outcome = StoreAndAwait(7, 7);

  EXPECT_EQ(Frames(), (FrameList{"pdatset 07"}));
  EXPECT_EQ(outcome.result, Result::Refused);
  EXPECT_EQ(outcome.error, 12);
  EXPECT_EQ(outcome.Text(), "There is not the space of new storing.\nProgramNo = 07");
  EXPECT_EQ(outcome.Icon(), ops::box::kWarning);
  EXPECT_EQ(processor.model().slots[7].name, before);
  EXPECT_EQ(window->store.Stored().slot, 7);
  EXPECT_EQ(state.device.table[0].programNumber, current);
  EXPECT_NE(state.device.table[0].recallLock, 0) << "a refused store changes no current program";
}

// A processor may answer a free slot with a reply of full length whose not-used pair is set, in
// place of the error "no program there": the slot is free all the same, and nothing in the reply
// is shown as a program.
TEST_F(StoreOneTest, AReplyMarkedNotUsedReadsAsAFreeSlot) {
  processor.faults().freeSlotsAnswered = true;
  ASSERT_FALSE(processor.model().slots[8].used);
  ASSERT_TRUE(window->store.ReadSlot(8));
  AwaitExchange();

  EXPECT_EQ(Frames(), (FrameList{"pinfget 08"}));
  ASSERT_EQ(window->readings.size(), 1u);
  const ops::SlotReading& r = window->readings[0];
  EXPECT_EQ(r.slot, 8);
  EXPECT_EQ(r.holds, Holds::Nothing)
      << "a reply whose not-used pair is ff was read as a program named \"" << r.name << "\"";
  EXPECT_EQ(r.name, "");
  EXPECT_NE(state.device.table[8].notUsed, 0);
}

}  // namespace
