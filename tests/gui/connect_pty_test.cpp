// The tool's own dialogs on the Qt host, over a real pseudo-terminal to d700sim running as a
// separate process: a newcomer presses "Connect" and "OK", sees the 51 slots, and disconnects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "platform/qt/qt_host.h"
#include "tests/gui/gui_support.h"

namespace {

using guitest::Desk;

// The whole session; `fast`: at the fast pace ([EXCHANGE] Fast=1), where the engine is woken by
// the line's descriptor through the host's socket notifier.
void ConnectReadAll51SlotsAndDisconnect(bool fast) {
  guitest::App();

  // At the real pace, as at the desk: 19200 baud and the tool's own pauses between the exchanges.
  guitest::PtyLine pty("d700bk-gui", guitest::Pace::Real);
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";
  if (fast) std::ofstream(pty.state.profilePath) << "[EXCHANGE]\nFast=1\n";

  qt::QtHost host("d700bk");
  std::vector<std::string> messages;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    messages.push_back(r.text);
    return win::IDOK;
  });
  app::ProcessState& state = pty.state;
  app::CBackupDlg main(host, state, pty.Services());

  // The person at the desk, one step at a time, each waiting for what the screen shows.
  const std::string screenshot = std::string(D700BK_BUILD_DIR) + "/connected_main.png";
  std::filesystem::remove(screenshot);
  std::vector<std::string> lines;  // list 1004 when the read has ended
  Desk desk(std::chrono::seconds(60), [&pty] { pty.sim.Stop(); });
  desk.Then(guitest::ConnectThroughTheDialog(host, main, guitest::MainUp(host, main)))
      .Then(guitest::When("the 51 lines read", guitest::DeviceListRead(main),
                          [&] {
                            lines = main.Item(app::idc::DeviceList).Lines();
                            host.WidgetFor(main)->grab().save(QString::fromStdString(screenshot));
                          }))
      .Then(guitest::DisconnectAndConfirm(host, main))
      .Then(guitest::ExitOnceDisconnected(host, main));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_TRUE(messages.empty()) << messages.front();
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0].substr(0, 5), " 00 :");
  EXPECT_EQ(lines[50].substr(0, 5), " 50 :");
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_FALSE(pty.device.IsOpen());
  EXPECT_TRUE(std::filesystem::exists(screenshot));

  // What the processor heard, from its own log: the handshake, one request per slot, goodbye.
  pty.sim.Stop();
  const std::vector<std::string> commands = guitest::CommandsHeard(pty.frames);
  std::vector<std::string> expected = {"hello", "devinfget", "plockinf"};
  expected.insert(expected.end(), 51, "pinfget");
  expected.push_back("bye");
  EXPECT_EQ(commands, expected);
  EXPECT_EQ(main.engine.timing().stepPeriodMs,
            (fast ? devlink::kFastTiming : devlink::kNormalTiming).stepPeriodMs);
}

TEST(ConnectOverPty, ConnectsReadsAll51SlotsAndDisconnects) {
  ConnectReadAll51SlotsAndDisconnect(false);
}

TEST(ConnectOverPty, AtTheFastPaceTheSameSessionRunsOnTheLinesReadiness) {
  ConnectReadAll51SlotsAndDisconnect(true);
}

}  // namespace
