// Connecting to a port on the network whose host never answers, in the real window with real X
// events: while the port is being set up the window goes on (its timers fire, it repaints), and
// the Connect dialog's Cancel ends the attempt at once, with no box.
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

TEST(NetworkConnectWithXEvents, TheWindowGoesOnWhileThePortIsSetUpAndCancelEndsIt) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  DroppingHost far;
  ASSERT_TRUE(far.Ready());
  std::string folder = (std::filesystem::temp_directory_path() / "d700bk-net-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);

  serial::LineDevice device;
  app::ProcessState state;
  state.profilePath = folder + "/d700bk.INI";
  const std::string path = far.Path();
  qt::QtHost host("d700bk");
  std::vector<std::string> boxes;
  app::CBackupDlg main(host, state,
                       {device, [path](int) { return path; }, [folder] { return folder; }, {}});
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    boxes.push_back(r.text);
    return win::IDOK;
  });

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
  Clock::time_point cancelled;
  long cancelMs = -1;
  auto atRest = [&] {
    return !main.guard.Busy() && QApplication::activeModalWidget() == host.WidgetFor(main);
  };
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
  std::filesystem::remove_all(folder);

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_GE(ticksDuring, 20);
  EXPECT_GE(paintsDuring, 5);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_TRUE(main.Item(app::idc::Connect).IsWindowEnabled());
  std::printf("Cancel to the attempt's end, as the window saw it: %ld ms\n", cancelMs);
}

}  // namespace
