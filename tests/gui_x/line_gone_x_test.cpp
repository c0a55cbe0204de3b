// The processor's line goes away under a back-up (d700sim ends, its terminal closes), in the real
// window with real X events: once the box has said so, the window is not connected (COM and ID
// boxes blank, the device list empty, "Connect" enabled), and "connect again" works at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "ops/download.h"
#include "platform/qt/qt_host.h"
#include "tests/gui/gui_support.h"
#include "tests/gui_x/x_input.h"

namespace {

using guitest::Desk;
using xinput::XClickWhen;

// The loss is staged between two commands: the simulator stops while the window is at rest, and
// the back-up then runs into the dead line. A second simulator on the same link stands for the
// processor coming back.
TEST(LineGoneWithXEvents, TheWindowIsLeftNotConnectedAndConnectsAgain) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-gone");
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";
  std::optional<guitest::Simulator> second;

  qt::QtHost host("d700bk");
  std::vector<std::string> boxes;
  bool notConnectedBehindTheBox = false;
  app::CBackupDlg main(host, pty.state, pty.Services());
  // The hook answers in place of the user, so the state of Connect read here is the one behind the
  // box, before its OK. It shows that the connection is dropped before the message and not after
  // it.
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    boxes.push_back(r.text);
    if (r.text.find("has gone") != std::string::npos) {
      notConnectedBehindTheBox = main.Item(app::idc::Connect).IsWindowEnabled();
    }
    return win::IDOK;
  });
  auto atRest = [&] {
    return !main.guard.Busy() && QApplication::activeModalWidget() == host.WidgetFor(main);
  };

  Desk desk(std::chrono::seconds(120), [&] {
    // The second simulator exists only from the middle of the run, so it is stopped only if it has
    // been made.
    pty.sim.Stop();
    if (second) second->Stop();
  });
  desk.Then(XClickWhen("press Connect", host, main, app::idc::Connect,
                       [&] { return xinput::Shown(host, main); }))
      .Then(xinput::XPressIn("Connect", "OK"))
      .Then("the list is read: the processor goes away",
            [&] {
              if (!atRest() || !guitest::DeviceListRead(main)()) return false;
              // Waiting for the whole device list first keeps the loss out of the connecting
              // phase, which would bring up other messages.
              pty.sim.Stop();
              return true;
            })
      .Then(XClickWhen("press Back up (all)", host, main, app::idc::BackUpAll, atRest))
      .Then("the back-up has ended",
            [&] {
              // Connect being enabled again is the sign that the window has dropped the
              // connection.
              if (!atRest() || !main.Item(app::idc::Connect).IsWindowEnabled()) return false;
              xinput::Screenshot("gone-0-not-connected");
              return true;
            })
      .Then("the processor is back on the same terminal",
            [&] {
              // The same link path lets the window connect again with unchanged settings; the step
              // then waits for the link to appear.
              second.emplace(pty.link, pty.frames);
              return guitest::WaitForPath(pty.link, std::chrono::seconds(10));
            })
      .Then(XClickWhen("press Connect again", host, main, app::idc::Connect, atRest))
      .Then(xinput::XPressIn("Connect", "OK"))
      .Then(XClickWhen("press Disconnect", host, main, app::idc::Disconnect,
                       [&] { return atRest() && guitest::DeviceListRead(main)(); }))
      .Then(xinput::XPressIn("Disconnect", "OK"))
      .Then(XClickWhen("press Exit once disconnected", host, main, app::idc::Exit,
                       [&] { return atRest() && main.Item(app::idc::Connect).IsWindowEnabled(); }));
  // What the window shows between the loss and the new connection.
  std::string comText = "?", idText = "?";
  // -1 means that no look has been taken yet, as 0 is the count expected of an emptied list.
  int deviceLines = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // Connect is enabled before the first connection too, so a box must have been shown already.
    // The negative count makes this a single look, which the second connection cannot overwrite.
    if (deviceLines < 0 && !main.guard.Busy() && main.Item(app::idc::Connect).IsWindowEnabled() &&
        !boxes.empty()) {
      comText = main.Item(app::idc::ComPort).GetWindowText();
      idText = main.Item(app::idc::DeviceId).GetWindowText();
      deviceLines = main.Item(app::idc::DeviceList).GetCount();
    }
  });
  watch.start(10);
  desk.Run([&] { main.DoModal(); });
  second->Stop();

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], ops::kBackUpAllNotice);
  EXPECT_NE(boxes[1].find("the device has gone"), std::string::npos) << boxes[1];
  EXPECT_TRUE(notConnectedBehindTheBox);
  // A blank box holds one space, not an empty text.
  EXPECT_EQ(comText, " ");
  EXPECT_EQ(idText, " ");
  EXPECT_EQ(deviceLines, 0);
  EXPECT_EQ(boxes.size(), 2u) << "the second connection and its disconnect said nothing: "
                              << boxes.back();
  EXPECT_EQ(pty.state.CurrentDeviceId, 0);
}

}  // namespace
