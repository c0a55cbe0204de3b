// "Stop" of the main dialog during a restore, in virtual time: the restore ends after the
// exchange under way, and the window's box names the programs that are now on the processor —
// exactly those whose data went out.
#include <cstdio>
#include <string>
#include <vector>

#include "ops/link_session.h"
#include "ops/restore.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::RestoreTest;

class WindowStopTest : public RestoreTest {};

TEST_F(WindowStopTest, AStoppedRestoreSaysWhichProgramsWereWritten) {
  sim::Model model = sim::FullModel(1);
  for (sim::Slot& slot : model.slots) slot.overwriteAllowed = 0xff;  // nothing to ask about
  processor.model() = model;
  app::CBackupDlg& d = OpenWith(testing_support::BackupOf(model));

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
  // A write on the line when Stop came, unanswered, is ended at once: it may or may not have
  // been done, and the box says so rather than count it as written.
  const int cut = d.restore.CutShort();
  if (cut >= 0) {
    EXPECT_EQ(cut, sent.back());
  }
  std::string names;
  for (int p : sent) {
    if (p == cut) continue;
    char n[8];
    std::snprintf(n, sizeof n, "%02d", p);
    names += (names.empty() ? "" : ", ") + std::string(n);
  }
  std::string expected = "Stopped.\nWritten to the processor: " + names + ".";
  if (cut >= 0) {
    expected += ops::FormatNumber(
        "\nProgram %02d was being written when the stop came: it may or may not have been.", cut);
  }
  expected += ops::FormatNumber("\nNot reached: programs %02d to 50.", sent.back() + 1);
  EXPECT_EQ(host.LastMessage().text, expected);
  EXPECT_FALSE(Item(app::idc::Stop).IsWindowVisible());
  EXPECT_TRUE(Item(app::idc::RestoreAll).IsWindowEnabled()) << "the next run can begin";
  EXPECT_TRUE(Item(app::idc::Disconnect).IsWindowEnabled());
}

}  // namespace
