// "Stop" of the main dialog during a restore, in virtual time: the restore ends after the
// exchange under way, and the window's box names the programs that are now on the processor —
// exactly those whose data went out.
#include <cstdio>
#include <string>
#include <vector>

#include "ops/restore.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::RestoreTest;

class WindowStopTest : public RestoreTest {};

TEST_F(WindowStopTest, AStoppedRestoreSaysWhichProgramsWereWritten) {
  sim::Model model = sim::FullModel(1);
  for (sim::Slot& slot : model.slots) slot.overwriteAllowed = 0xff;  // nothing to ask about
  processor.model() = model;
  OpenWith(testing_support::BackupOf(model));

  auto written = [&] {
    std::vector<int> programs;
    for (const sim::FrameRecord& r : processor.log()) {
      // Program 01 is fixed: only its recall lock goes out (rcallr), and it is no program written.
      if (r.command == "pdatset") programs.push_back(r.slot);
    }
    return programs;
  };
  host.OnMessage("It will take a few minutes", win::IDOK);
  host.OnMessage("Stopped.", win::IDOK);
  Item(app::idc::RestoreAll).UserClick();
  EXPECT_TRUE(Item(app::idc::Stop).IsWindowVisible());
  host.RunUntil([&] { return written().size() >= 3; });
  Item(app::idc::Stop).UserClick();
  RunUntilIdle();

  const std::vector<int> sent = written();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_LT(sent.size(), 6u) << "the restore went on after Stop";
  std::string names;
  for (int p : sent) {
    char n[8];
    std::snprintf(n, sizeof n, "%02d", p);
    names += (names.empty() ? "" : ", ") + std::string(n);
  }
  EXPECT_EQ(host.LastMessage().text, "Stopped.\nWritten to the processor: " + names + ".");
  EXPECT_FALSE(Item(app::idc::Stop).IsWindowVisible());
  EXPECT_TRUE(Item(app::idc::RestoreAll).IsWindowEnabled()) << "the next run can begin";
  EXPECT_TRUE(Item(app::idc::Disconnect).IsWindowEnabled());
}

}  // namespace
