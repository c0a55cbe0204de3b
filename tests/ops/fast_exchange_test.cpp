// The fast exchange: the same frames in the same order with the same judgements as at the tool's
// own pace, only without the pauses. Each run happens twice, in two worlds alike but for the
// pace, and what the processor received and what the run left must be the same.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "ops/download.h"
#include "ops/restore.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"
#include "tests/ops/restore_fixture.h"

namespace {

namespace idc = app::idc;

// One desk: a processor, the tool's main dialog on a line to it, a folder of its own. `fast`
// comes from the settings file, as a user would set it.
struct World {
  explicit World(bool fast) {
    std::string pattern = ::testing::TempDir() + "/d700bk-fast-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the pattern is a mutable string.
    // GoogleTest's ASSERT macros cannot be used in a constructor, hence EXPECT.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    state.profilePath = dir + "/d700bk.INI";
    // The temporary stream closes at the end of the statement, so the setting is on disk before
    // the dialog is made. Without fast no file is written.
    if (fast) std::ofstream(state.profilePath) << "[EXCHANGE]\nFast=1\n";
    host.SetMinimumTimerPeriodMs(1);
    for (sim::Slot& s : processor.model().slots) s.overwriteAllowed = 0xff;
    // These lambdas and the device's clock capture this World's address, so it must stay where it
    // was constructed.
    app::MainDialogServices services{device,
                                     [](int n) { return "/dev/sim-com" + std::to_string(n); },
                                     [this] { return dir; },
                                     {}};
    dialog = std::make_unique<app::CBackupDlg>(host, state, services);
    host.Open(*dialog);
  }
  ~World() {
    // The dialog goes first, while its folder and the members it refers to still exist; left to
    // the member destructors, it would outlive the folder.
    dialog.reset();
    std::filesystem::remove_all(dir);
  }
  void RunUntilIdle() {
    // Both conditions are needed: a run counts as over once no timer is pending and no sequence
    // holds the guard.
    host.RunUntil([this] { return host.Timers().empty() && !dialog->guard.Busy(); });
  }
  void Connect() {
    // The answer is registered before the click that brings up the dialog, and accepts the
    // dialog's preset choices unchanged.
    host.OnDialog(174, [](win::CDialog& d) { d.Item(win::IDOK).UserClick(); });
    dialog->Item(idc::Connect).UserClick();
    RunUntilIdle();
  }
  // The messages shown, with the world's own folder named DIR.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out = host.MessageTexts();
    for (std::string& m : out) {
      // The worlds have different folders, so a path such as dir + "/out.kxb" becomes
      // "DIR/out.kxb" in both and the texts can be compared. Searching again from the start ends
      // because the replacement does not contain the folder's path.
      for (std::size_t at = m.find(dir); at != std::string::npos; at = m.find(dir)) {
        m.replace(at, dir.size(), "DIR");
      }
    }
    return out;
  }
  std::string Read(const std::string& path) const {
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir;
  testing_support::TestHost host;
  sim::Processor processor{sim::DemoModel(1)};
  // Declared after host and processor because it uses both; members are destroyed in reverse
  // order, so it also goes before them.
  sim::SimDevice device{processor, [this] { return host.NowMs(); }};
  app::ProcessState state;
  std::unique_ptr<app::CBackupDlg> dialog;
};

struct Run {
  const char* name;
  // Does the run at the desk; returns what it left that must not depend on the pace.
  std::function<std::string(World&)> run;
};

class FastExchange : public ::testing::TestWithParam<Run> {};

TEST_P(FastExchange, SendsTheSameFramesAndLeavesTheSameResultWithoutThePauses) {
  World normal(false), fast(true);
  // Shows that the settings file reached the engine; otherwise the comparison below would be
  // between two runs at one pace.
  ASSERT_EQ(fast.dialog->engine.timing().stepPeriodMs, devlink::kFastTiming.stepPeriodMs);
  ASSERT_EQ(normal.dialog->engine.timing().stepPeriodMs, devlink::kNormalTiming.stepPeriodMs);
  const std::string normalResult = GetParam().run(normal);
  const std::string fastResult = GetParam().run(fast);

  std::vector<std::string> normalFrames, fastFrames;
  // Only the frame text is compared, since the times at which frames arrive are meant to differ.
  for (const sim::FrameRecord& r : normal.processor.log()) normalFrames.push_back(r.frame);
  for (const sim::FrameRecord& r : fast.processor.log()) fastFrames.push_back(r.frame);
  // A floor on the traffic, so that two empty or broken-off logs cannot pass as equal.
  EXPECT_GT(normalFrames.size(), 50u);
  EXPECT_EQ(fastFrames, normalFrames);
  EXPECT_EQ(fastResult, normalResult);
  EXPECT_EQ(fast.Messages(), normal.Messages());
  // The time is the host's simulated clock, so the result does not depend on how fast the machine
  // running the test is.
  EXPECT_LT(fast.host.NowMs(), normal.host.NowMs());
}

std::string Lines(World& w) {
  std::string out;
  // The newline keeps line boundaries in the comparison: "ab", "c" gives "ab\nc\n", while "a",
  // "bc" gives "a\nbc\n".
  for (const std::string& l : w.dialog->Item(idc::DeviceList).Lines()) out += l + "\n";
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryRun, FastExchange,
                         ::testing::Values(Run{"ListRead",
                                               [](World& w) {
                                                 // Connecting starts the list read by itself, and
                                                 // Connect returns only when that is finished, so the
                                                 // lines are complete here.
                                                 w.Connect();
                                                 return Lines(w);
                                               }},
                                           Run{"BackUpAll",
                                               [](World& w) {
                                                 w.Connect();
                                                 // The answers are set up before the click that needs
                                                 // them: the notice, the file to save to, then OK for
                                                 // other messages.
                                                 w.host.OnMessage(ops::kBackUpAllNotice, win::IDOK);
                                                 w.host.OnFileDialog(w.dir + "/out.kxb");
                                                 w.host.OnAnyMessage(win::IDOK);
                                                 w.dialog->Item(idc::BackUpAll).UserClick();
                                                 w.RunUntilIdle();
                                                 return w.Read(w.dir + "/out.kxb");
                                               }},
                                           Run{"RestoreAll",
                                               [](World& w) {
                                                 // The stream is a temporary, closed at the end of
                                                 // this statement, so the whole backup is on disk
                                                 // before File-Open reads it.
                                                 std::ofstream(w.dir + "/pc.kxb", std::ios::binary)
                                                     << testing_support::BackupOf(
                                                            sim::FullModel(1));
                                                 w.host.OnFileDialog(w.dir + "/pc.kxb");
                                                 // The backup is loaded before connecting, so the PC
                                                 // side already holds the data when the restore is
                                                 // started.
                                                 w.dialog->Item(idc::FileOpen).UserClick();
                                                 w.host.RunScript();
                                                 w.Connect();
                                                 w.host.OnMessage(ops::kRestoreNotice, win::IDOK);
                                                 w.host.OnAnyMessage(win::IDOK);
                                                 w.dialog->Item(idc::RestoreAll).UserClick();
                                                 w.RunUntilIdle();
                                                 // Joins what the window shows with what the
                                                 // processor holds, so a difference in either one
                                                 // fails the comparison.
                                                 return Lines(w) + testing_support::BackupOf(
                                                                       w.processor.model());
                                               }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
