// The tool's own dialogs on the Qt host, over a real pseudo-terminal to d700sim running as a
// separate process: a newcomer presses "Connect" and "OK", sees the 51 slots, and disconnects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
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

using Clock = std::chrono::steady_clock;
using guitest::ButtonIn;
using guitest::Simulator;
using guitest::TopLevelTitled;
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
  enum class Stage { PressConnect, PressOk, Connected, ConfirmDisconnect, Disconnected, Done };
  Stage stage = Stage::PressConnect;
  std::vector<std::string> openedDuringTheRead;
  const std::string screenshot = std::string(D700BK_BUILD_DIR) + "/connected_main.png";
  std::filesystem::remove(screenshot);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  std::vector<std::string> lines;  // list 1004 when the read has ended
  // A click that opens a modal dialog runs its loop inside the click; posted, so that it does not
  // run inside this timer's own tick, which Qt would then never deliver again.
  auto press = [](QWidget* w) {
    QTimer::singleShot(0, w, [w] { QTest::mouseClick(w, Qt::LeftButton); });
  };
  auto click = [&](win::Control& c) { press(host.WidgetFor(c)); };

  QTimer desk;
  QObject::connect(&desk, &QTimer::timeout, [&] {
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "stuck at stage " << static_cast<int>(stage);
      sim.Stop();
      std::abort();  // a nested modal run cannot be unwound from here
    }
    switch (stage) {
      case Stage::PressConnect:
        if (host.WidgetFor(main) == nullptr) return;
        click(main.Item(app::idc::Connect));
        stage = Stage::PressOk;
        break;
      case Stage::PressOk:
        if (QWidget* w = TopLevelTitled("Connect")) {
          if (QPushButton* ok = ButtonIn(w, "OK")) {
            press(ok);
            stage = Stage::Connected;
          }
        }
        break;
      case Stage::Connected:
        if (main.Item(app::idc::DeviceList).GetCount() < 51 ||
            !main.Item(app::idc::Disconnect).IsWindowEnabled()) {
          return;
        }
        lines = main.Item(app::idc::DeviceList).Lines();
        host.WidgetFor(main)->grab().save(QString::fromStdString(screenshot));
        click(main.Item(app::idc::Disconnect));
        stage = Stage::ConfirmDisconnect;
        break;
      case Stage::ConfirmDisconnect:
        if (QWidget* w = TopLevelTitled("Disconnect")) {
          if (QPushButton* ok = ButtonIn(w, "OK")) {
            press(ok);
            stage = Stage::Disconnected;
          }
        }
        break;
      case Stage::Disconnected:
        if (!main.Item(app::idc::Connect).IsWindowEnabled()) return;
        click(main.Item(app::idc::Exit));
        stage = Stage::Done;
        break;
      case Stage::Done:
        break;
    }
  });
  desk.start(20);
  main.DoModal();
  desk.stop();

  EXPECT_EQ(stage, Stage::Done);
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
