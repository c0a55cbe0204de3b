// The tool's own dialogs on the Qt host, over a real pseudo-terminal to d700sim running as a
// separate process: a newcomer presses "Connect" and "OK", sees the 51 slots, and disconnects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "platform/profile/file.h"
#include "platform/qt/qt_host.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/posix_device.h"
#include "tests/gui/gui_support.h"

namespace {

using guitest::Desk;
using guitest::Simulator;
using guitest::WaitForPath;

TEST(ConnectOverPty, ConnectsReadsAll51SlotsAndDisconnects) {
  guitest::App();

  char pattern[] = "/tmp/d700bk-gui-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string link = dir + "/com1";
  Simulator sim(link, dir + "/frames.log");
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(WaitForPath(link, std::chrono::seconds(10))) << "d700sim made no link";

  qt::QtHost host("d700bk");
  std::vector<std::string> messages;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    messages.push_back(r.text);
    return win::IDOK;
  });
  app::ProcessState state;
  state.profilePath = dir + "/d700bk.INI";
  serial::PosixDevice device;
  // COM 1 is the simulator's terminal, the way ./run.sh points it there.
  const profile::EnvLookup env = [link](const std::string& var) -> std::optional<std::string> {
    if (var == "D700BK_COM1") return link;
    return std::nullopt;
  };
  app::CBackupDlg main(host, state,
                       {device,
                        [env](int n) { return serial::ComPortPath(n, nullptr, env); },
                        [dir] { return dir; },
                        {}});

  // The person at the desk, one step at a time, each waiting for what the screen shows.
  const std::string screenshot = std::string(D700BK_BUILD_DIR) + "/connected_main.png";
  std::filesystem::remove(screenshot);
  std::vector<std::string> lines;  // list 1004 when the read has ended
  Desk desk(std::chrono::seconds(60), [&sim] { sim.Stop(); });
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
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(std::filesystem::exists(screenshot));

  // What the processor heard, from its own log: the handshake, one request per slot, goodbye.
  sim.Stop();
  const std::vector<std::string> commands = guitest::CommandsHeard(dir + "/frames.log");
  std::vector<std::string> expected = {"hello", "devinfget", "plockinf"};
  expected.insert(expected.end(), 51, "pinfget");
  expected.push_back("bye");
  EXPECT_EQ(commands, expected);

  std::filesystem::remove_all(dir);
}

}  // namespace
