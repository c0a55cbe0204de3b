// "Stop" in the real window, with real X events, over a real pseudo-terminal to d700sim: it shows
// only while a run goes on, the keyboard reaches it, and a back-up it stops asks for no file and
// writes none; the window says how far the run got and takes the next run at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWindow>
#include <chrono>
#include <optional>
#include <regex>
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
using xinput::XKey;

TEST(StopWithXEvents, AStoppedBackUpWritesNoFileAndTheWindowGoesOnAtOnce) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-stop");
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";

  qt::QtHost host("d700bk");
  std::vector<std::string> boxes;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    boxes.push_back(r.text);
    // What a stop says is shown, and answered with the mouse.
    if (r.text.rfind("Stopped", 0) == 0) return std::nullopt;
    return win::IDOK;
  });
  int fileQuestions = 0;
  host.SetFileDialogHook(
      [&](const win::FileDialogRequest&) -> std::optional<win::FileDialogResult> {
        ++fileQuestions;
        return std::nullopt;
      });
  app::CBackupDlg main(host, pty.state, pty.Services());
  // The controls exist once the run has begun.
  auto stop = [&]() -> win::Control& { return main.Item(app::idc::Stop); };
  auto atRest = [&] {
    return !main.guard.Busy() && QApplication::activeModalWidget() == host.WidgetFor(main);
  };
  bool stopShownWhileIdle = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (main.IsRunning() && !main.guard.Busy() && stop().IsWindowVisible())
      stopShownWhileIdle = true;
  });
  watch.start(5);
  size_t readWhenStopped = 0, readInFirst = 0;
  std::string barText;
  // What had been read when Stop was pressed, whichever way.
  main.On(app::idc::Stop, win::BN_CLICKED, [&] {
    readWhenStopped = readWhenStopped == 0 ? main.readPrograms.size() : readWhenStopped;
  });

  Desk desk(std::chrono::seconds(120), [&] { pty.sim.Stop(); });
  desk.Then(XClickWhen("press Connect", host, main, app::idc::Connect,
                       [&] { return xinput::Shown(host, main); }))
      .Then(xinput::XPressIn("Connect", "OK"))
      .Then("Stop shows while the list is read",
            [&] {
              if (!main.guard.Busy() || !host.WidgetFor(stop())->isVisible()) return false;
              xinput::Screenshot("stop-0-list-read");
              return true;
            })
      .Then(XClickWhen("press Back up (all) once the list is read", host, main, app::idc::BackUpAll,
                       [&] { return atRest() && guitest::DeviceListRead(main)(); }))
      .Then("five programs are in: Shift+Tab twice reaches Stop",
            [&] {
              if (main.readPrograms.size() < 5 || main.GetFocus() != nullptr) return false;
              barText = main.Item(app::idc::Progress).GetWindowText();
              return XKey("shift+Tab shift+Tab");
            })
      .Then("Stop has the focus: Space",
            [&] {
              if (main.GetFocus() != &stop() ||
                  QApplication::focusWidget() != host.WidgetFor(stop())) {
                return false;
              }
              xinput::Screenshot("stop-1-focus-on-stop");
              return XKey("space");
            })
      .Then("the back-up has stopped and said so",
            [&] {
              QMessageBox* box = guitest::MessageBoxShowing("Stopped.");
              if (box == nullptr || !box->windowHandle() || !box->windowHandle()->isExposed()) {
                return false;
              }
              readInFirst = main.readPrograms.size();
              xinput::Screenshot("stop-2-stopped");
              return xinput::XAnswerMessageBox("Stopped.");
            })
      .Then(XClickWhen("press Back up (all) again", host, main, app::idc::BackUpAll,
                       [&] { return main.Item(app::idc::BackUpAll).IsWindowEnabled(); }))
      .Then(XClickWhen("press Stop with the mouse", host, main, app::idc::Stop,
                       [&] { return main.readPrograms.size() >= 3; }))
      .Then("OK to what the second stop says", [] { return xinput::XAnswerMessageBox("Stopped."); })
      .Then(XClickWhen("press Disconnect", host, main, app::idc::Disconnect, atRest))
      .Then(xinput::XPressIn("Disconnect", "OK"))
      .Then(XClickWhen("press Exit once disconnected", host, main, app::idc::Exit,
                       [&] { return atRest() && main.Item(app::idc::Connect).IsWindowEnabled(); }));
  desk.Run([&] { main.DoModal(); });
  pty.sim.Stop();

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  // The bar tells the time left from the pace so far: about half a second a program here.
  EXPECT_TRUE(std::regex_match(barText, std::regex("[0-9]+ / 51 \xB7 about [0-9]+ s left")))
      << barText;
  EXPECT_FALSE(stopShownWhileIdle) << "Stop is hidden whenever nothing runs";
  EXPECT_EQ(fileQuestions, 0) << "a stopped back-up asks for no file";
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], ops::kBackUpAllNotice);
  EXPECT_EQ(boxes[2], ops::kBackUpAllNotice);
  for (const std::string& box : {boxes[1], boxes[3]}) {
    EXPECT_EQ(box.rfind("Stopped.\n", 0), 0u) << box;
    EXPECT_NE(box.find("programs were read from the processor (00 to "), std::string::npos) << box;
    EXPECT_NE(box.find("; no file was written."), std::string::npos) << box;
  }
  // The exchange in flight when Stop was pressed ended: its program was taken where its reply
  // had begun, else it was ended at once without one; nothing was asked after it.
  EXPECT_GE(readInFirst, readWhenStopped);
  EXPECT_LE(readInFirst, readWhenStopped + 1);
  const std::vector<std::string> heard = guitest::CommandsHeard(pty.frames);
  const auto pdatgets = std::count(heard.begin(), heard.end(), "pdatget");
  const auto read = static_cast<long>(readInFirst + main.readPrograms.size());
  EXPECT_GE(pdatgets, read);
  EXPECT_LE(pdatgets, read + 2) << "at most the one in flight at each of the two stops";
  EXPECT_EQ(heard.back(), "bye");
}

}  // namespace
