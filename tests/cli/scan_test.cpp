// The scan of a line that several processors share, in virtual time: the real main dialog in a
// TestHost, its engine under the scan window, three simulated processors on one line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "app/scan_dlg.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"

namespace {

using testing_support::TestHost;
namespace idc = app::idc;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/d700bk-scan-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    state.profilePath = dir + "/d700bk.INI";
    app::MainDialogServices services{device,
                                     [](int n) { return "/dev/sim-com" + std::to_string(n); },
                                     [this] { return dir; },
                                     {}};
    main = std::make_unique<app::CBackupDlg>(host, state, services);
    host.Open(*main);
  }
  void TearDown() override {
    main.reset();
    ::rmdir(dir.c_str());
  }

  // Runs a scan of `ids` modally, as d700bk-cli does; the dialog's result.
  int RunScan(std::vector<int> ids, int waitMs = ops::kScanReplyWaitMs) {
    scan = std::make_unique<app::CScanDlg>(*main, 2, std::move(ids), waitMs);
    const int result = scan->DoModal();
    host.RunUntil([this] { return host.Timers().empty(); }, -1, "the line to come to rest");
    return result;
  }
  std::vector<int> FoundIds() const {
    std::vector<int> ids;
    for (const ops::ScanFound& f : scan->scan.Found()) ids.push_back(f.id);
    return ids;
  }

  std::string dir;
  TestHost host;
  const std::vector<sim::Model> rack = sim::RackModels(sim::DemoModel(1), {1, 5, 12});
  sim::Processor first{rack[0]};
  sim::Processor fifth{rack[1]};
  sim::Processor twelfth{rack[2]};
  sim::SimDevice device{{&first, &fifth, &twelfth}, [this] { return host.NowMs(); }};
  app::ProcessState state;
  std::unique_ptr<app::CBackupDlg> main;
  std::unique_ptr<app::CScanDlg> scan;
};

TEST_F(ScanTest, FindsEveryProcessorOnTheLineWithItsOwnInformationInSecondsAndLeavesTheLineFree) {
  std::vector<int> all;
  for (int id = 1; id <= 99; ++id) all.push_back(id);
  const int64_t started = host.NowMs();
  ASSERT_EQ(RunScan(all), win::IDOK);
  const int64_t took = host.NowMs() - started;

  EXPECT_EQ(FoundIds(), (std::vector<int>{1, 5, 12}));
  const std::vector<ops::ScanFound>& found = scan->scan.Found();
  const sim::Processor* processors[] = {&first, &fifth, &twelfth};
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_TRUE(found[i].deviceInfoRead);
    EXPECT_EQ(found[i].deviceInfo, processors[i]->model().deviceInfo) << found[i].id;
  }
  EXPECT_NE(found[0].deviceInfo, found[1].deviceInfo) << "each processor has its own";
  EXPECT_EQ(ops::DeviceInfoFirstLine(found[1].deviceInfo),
            "Unit 05 / KXR-D700 Digital Audio Processor / Studio B, rack 2 / serial 0412-7731 / "
            "firmware 1.10");

  // Every ID was greeted once, in order, on the COM port asked for; only the three that answered
  // were asked for their information.
  std::vector<std::string> heard;
  for (const sim::FrameRecord& r : first.log()) heard.push_back(r.frame.substr(0, 4));
  std::vector<std::string> expected;
  for (int id = 1; id <= 99; ++id) {
    char f[8];
    std::snprintf(f, sizeof f, "(%02dh", id);
    expected.push_back(f);
    if (id == 1 || id == 5 || id == 12) {
      std::snprintf(f, sizeof f, "(%02dX", id);
      expected.push_back(f);
    }
  }
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(device.openedPaths(), (std::vector<std::string>{"/dev/sim-com2"}));
  // 96 silent IDs at about 200 ms each: seconds, where the engine's own 5 s would take minutes.
  EXPECT_LT(took, 25'000);
  EXPECT_GT(took, 96 * 150);

  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_FALSE(main->guard.Busy());
  EXPECT_FALSE(host.WaitCursorShown());
  EXPECT_TRUE(main->Item(idc::Connect).IsWindowEnabled());
}

TEST_F(ScanTest, NoOtherSequenceStartsWhileItRuns) {
  bool checked = false;
  host.OnDialog(app::ScanWindowTemplate().id, [&](win::CDialog&) {
    host.RunUntil([this] { return main->engine.Exchanging(); });
    EXPECT_TRUE(main->guard.Busy());
    for (int id : {idc::Connect, idc::Disconnect, idc::BackUpAll, idc::FileOpen}) {
      EXPECT_FALSE(main->Item(id).IsWindowEnabled()) << id;
    }
    const std::size_t dialogs = host.DialogsOpened().size();
    main->OnConnect();
    main->OnFileOpen();
    EXPECT_EQ(host.DialogsOpened().size(), dialogs) << "no Connect dialog while the scan runs";
    EXPECT_EQ(host.FileDialogs().size(), 0u);
    app::CScanDlg second(*main, 1, {1});
    EXPECT_EQ(second.scan.Start(1, {1}), 0) << "a second scan is refused";
    checked = true;
  });
  ASSERT_EQ(RunScan({1, 2, 3, 4, 5}), win::IDOK);
  EXPECT_TRUE(checked);
  EXPECT_EQ(FoundIds(), (std::vector<int>{1, 5}));
  EXPECT_TRUE(main->Item(idc::Connect).IsWindowEnabled());
}

// A processor slower than the scan's wait is missed; its late echo must not make the next ID look
// silent (it is asked again), and a longer wait finds the slow one too.
TEST_F(ScanTest, ALateEchoDoesNotHideTheNextProcessor) {
  first.faults().latencyMs = 260;
  ASSERT_EQ(RunScan({1, 5}), win::IDOK);
  EXPECT_EQ(FoundIds(), (std::vector<int>{5}));

  ASSERT_EQ(RunScan({1, 5}, 500), win::IDOK);
  EXPECT_EQ(FoundIds(), (std::vector<int>{1, 5}));
}

TEST_F(ScanTest, APortThatWillNotOpenStartsNoScan) {
  device.FailOpen(ENOENT);
  host.OnAnyMessage(win::IDOK);
  EXPECT_EQ(RunScan({1, 5}), win::IDCANCEL);
  EXPECT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.LastMessage().caption, "Communicate Set up Error!");
  EXPECT_FALSE(main->guard.Busy());
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_TRUE(main->Item(idc::Connect).IsWindowEnabled());
}

}  // namespace
