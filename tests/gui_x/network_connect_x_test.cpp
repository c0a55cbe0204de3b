// Connecting to a port on the network whose host never answers, in the real window with real X
// events: while the port is being set up the window goes on (its timers fire, it repaints, the
// wait cursor shows), and the Connect dialog's Cancel ends the attempt at once, with no box.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "platform/qt/qt_host.h"
#include "platform/serial/line_device.h"
#include "tests/gui/gui_support.h"
#include "tests/gui_x/x_input.h"

namespace {

using Clock = std::chrono::steady_clock;
using guitest::Desk;
using xinput::XClickWhen;

// A listener on 127.0.0.1 whose queue of 0 is full with one connection never accepted: the
// system drops the SYN of every further one, as a host behind a firewall that drops packets.
class DroppingHost {
 public:
  DroppingHost() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), length) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      return;
    }
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~DroppingHost() {
    ::close(filler_);
    ::close(listener_);
  }
  bool Ready() const { return port_ != 0; }
  std::string Path() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The window with every COM number leading to `path`, its settings in a folder of its own, and
// every box it shows answered with OK and kept.
struct NetworkWindow {
  explicit NetworkWindow(const std::string& path)
      : folder(MakeFolder()),
        main(host, StateIn(state, folder),
             {device, [path](int) { return path; }, [this] { return folder; }, {}}) {
    host.SetMessageBoxHook([this](const qt::MessageBoxRequest& r) -> std::optional<int> {
      boxes.push_back(r.text);
      return win::IDOK;
    });
  }
  ~NetworkWindow() { std::filesystem::remove_all(folder); }
  bool AtRest() {
    return !main.guard.Busy() && QApplication::activeModalWidget() == host.WidgetFor(main);
  }

  static std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "d700bk-net-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  static app::ProcessState& StateIn(app::ProcessState& state, const std::string& folder) {
    state.profilePath = folder + "/d700bk.INI";
    return state;
  }

  serial::LineDevice device;
  app::ProcessState state;
  const std::string folder;
  qt::QtHost host{"d700bk"};
  app::CBackupDlg main;
  std::vector<std::string> boxes;
};

TEST(NetworkConnectWithXEvents, TheWindowGoesOnWhileThePortIsSetUpAndCancelEndsIt) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  DroppingHost far;
  ASSERT_TRUE(far.Ready());
  NetworkWindow window(far.Path());
  ASSERT_FALSE(window.folder.empty());
  qt::QtHost& host = window.host;
  app::CBackupDlg& main = window.main;
  std::vector<std::string>& boxes = window.boxes;

  // What the window does while the port is set up: the ticks of a timer of its own, and the
  // paints of the Connect dialog, which is asked to repaint on every tick.
  int ticks = 0;
  PaintCounter counter;
  // The dialog goes when it ends.
  QPointer<QWidget> connectDialog;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ++ticks;
    if (connectDialog == nullptr) {
      connectDialog = guitest::TopLevelTitled("Connect");
      if (connectDialog != nullptr) connectDialog->installEventFilter(&counter);
    }
    if (connectDialog != nullptr) connectDialog->update();
  });
  watch.start(10);

  int ticksBefore = 0, paintsBefore = 0, ticksDuring = 0, paintsDuring = 0;
  bool cursorWhileSettingUp = false;
  Clock::time_point cancelled;
  long cancelMs = -1;
  auto atRest = [&] { return window.AtRest(); };
  Desk desk(std::chrono::seconds(60), {});
  desk.Then(XClickWhen("press Connect", host, main, app::idc::Connect,
                       [&] { return xinput::Shown(host, main); }))
      .Then(xinput::XPressIn("Connect", "OK"))
      .Then("the port is being set up",
            [&] {
              if (!main.port.Opening()) return false;
              ticksBefore = ticks;
              paintsBefore = counter.paints;
              return true;
            })
      .Then("the window goes on meanwhile",
            [&] {
              if (ticks < ticksBefore + 20 || counter.paints < paintsBefore + 5) return false;
              ticksDuring = ticks - ticksBefore;
              cursorWhileSettingUp = host.WaitCursorShown();
              paintsDuring = counter.paints - paintsBefore;
              xinput::Screenshot("netconnect-0-setting-up");
              return true;
            })
      .Then({"press Cancel while it is set up",
             [&] {
               if (!main.port.Opening()) return false;
               cancelled = Clock::now();
               return xinput::XPressIn("Connect", "Cancel").done();
             }})
      .Then("the attempt has ended",
            [&] {
              if (!atRest() || main.port.Opening()) return false;
              cancelMs = static_cast<long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelled)
                      .count());
              return true;
            })
      .Then("a look at the window once it has repainted where the dialog was",
            [&, looks = 0]() mutable {
              if (++looks < 5) return false;
              xinput::Screenshot("netconnect-1-cancelled");
              return true;
            })
      .Then(XClickWhen("press Exit", host, main, app::idc::Exit, atRest));
  desk.Run([&] { main.DoModal(); });
  watch.stop();

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_GE(ticksDuring, 20);
  EXPECT_GE(paintsDuring, 5);
  EXPECT_TRUE(cursorWhileSettingUp);
  EXPECT_FALSE(host.WaitCursorShown());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(window.state.CurrentDeviceId, 0);
  EXPECT_TRUE(main.Item(app::idc::Connect).IsWindowEnabled());
  std::printf("Cancel to the attempt's end, as the window saw it: %ld ms\n", cancelMs);
}

// A port that fails to set up on its thread says why in the same boxes, in the same order, as
// one that fails at once: the port's error, then that the processor could not be connected.
TEST(NetworkConnectWithXEvents, ARefusedConnectionSaysSoAsBefore) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  // A port nothing listens on: bound, then let go.
  int port = 0;
  {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), length) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
      port = ntohs(a.sin_port);
    }
    ::close(s);
  }
  ASSERT_NE(port, 0);
  const std::string path = "rfc2217://127.0.0.1:" + std::to_string(port);
  NetworkWindow window(path);
  ASSERT_FALSE(window.folder.empty());

  Desk desk(std::chrono::seconds(60), {});
  desk.Then(XClickWhen("press Connect", window.host, window.main, app::idc::Connect,
                       [&] { return xinput::Shown(window.host, window.main); }))
      .Then(xinput::XPressIn("Connect", "OK"))
      .Then(XClickWhen("press Exit once both boxes have been answered", window.host, window.main,
                       app::idc::Exit,
                       [&] { return window.boxes.size() >= 2 && window.AtRest(); }));
  desk.Run([&] { window.main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  ASSERT_EQ(window.boxes.size(), 2u);
  EXPECT_EQ(window.boxes[0].rfind(
                "CreatFile0: Communicate Error!\n\n" + path + ": connection refused.", 0),
            0u)
      << window.boxes[0];
  EXPECT_EQ(window.boxes[1], "Cannot connect KXR-D700(ID=1)");
  EXPECT_FALSE(window.host.WaitCursorShown());
  EXPECT_EQ(window.state.CurrentDeviceId, 0);
}

}  // namespace
