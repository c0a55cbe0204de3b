// A connect that finds nobody at the ID chosen, in the real window with real X events over a
// real pseudo-terminal to d700sim (ID 01): the box says the tool's own line, and under it which ID
// on which port gave no answer within how long, and what to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QWindow>
#include <chrono>
#include <string>

#include "app/backup_dlg.h"
#include "platform/qt/qt_host.h"
#include "res/resource.h"
#include "tests/gui/gui_support.h"
#include "tests/gui_x/x_input.h"

namespace {

using guitest::Desk;

TEST(SaidWhyWithXEvents, AConnectNobodyAnswersSaysWhichIdAndWhatToCheck) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-why");
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";
  qt::QtHost host("d700bk");
  app::CBackupDlg main(host, pty.state, pty.Services());
  std::string said;
  const std::string expected =
      "Cannot connect KXR-D700(ID=5)\nNo answer from ID 05 on COM 1 within 5 s: check the ID, "
      "the power and the cable.";

  Desk desk(std::chrono::seconds(60), [&pty] { pty.sim.Stop(); });
  desk.Then(xinput::XClickWhen("press Connect", host, main, app::idc::Connect,
                               [&] { return xinput::Shown(host, main); }))
      .Then("click ID 05",
            [&] {
              QWidget* w = guitest::TopLevelTitled("Connect");
              auto* ids = w ? w->findChild<QListWidget*>(
                                  QStringLiteral("control_%1").arg(res::IDC_CONNECT_ID_LIST))
                            : nullptr;
              return ids != nullptr && xinput::XClickLine(ids, 4);
            })
      .Then(xinput::XPressIn("Connect", "OK"))
      .Then("the box says why: OK",
            [&] {
              QMessageBox* box = guitest::MessageBoxShowing("Cannot connect");
              if (box == nullptr || !box->windowHandle() || !box->windowHandle()->isExposed()) {
                return false;
              }
              said = qt::QtHost::FromQt(box->text());
              xinput::Screenshot("why-0-no-answer");
              return xinput::XAnswerMessageBox("Cannot connect");
            })
      .Then(xinput::XClickWhen("press Exit", host, main, app::idc::Exit, [&] {
        return QApplication::activeWindow() == host.WidgetFor(main) &&
               main.Item(app::idc::Connect).IsWindowEnabled();
      }));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_EQ(said, expected);
}

}  // namespace
