// Tips under the real pointer (xdotool moves it; the X server tells Qt it rests there): the whole
// name of the file shown in a box too short for it, what the letters of the lists mean, the whole
// port entry the Connect dialog's box cuts off.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QToolTip>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/backup_dlg.h"
#include "platform/qt/qt_host.h"
#include "res/resource.h"
#include "res/templates.h"
#include "sim/model.h"
#include "tests/gui/gui_support.h"
#include "tests/gui_x/x_input.h"
#include "tests/ops/restore_fixture.h"

namespace {

using guitest::Desk;

// Moves the real pointer onto `w` without clicking, so that Qt itself notices it resting there and
// brings up the tip. The target is one pixel right of and below the centre: (50, 10) from the
// corner of a box 100 wide and 20 high. A missing or hidden widget gives false, which leaves the
// calling step not yet done.
bool XHover(QWidget* w) {
  if (w == nullptr || !w->isVisible()) return false;
  const QPoint at = w->mapToGlobal(w->rect().center());
  return xinput::XDoTool(
      {"mousemove", "--sync", std::to_string(at.x() + 1), std::to_string(at.y() + 1)});
}

// Each step first checks the tip brought up by the hover of the step before, then moves the
// pointer on, so the steps depend on their order.
TEST(TipsWithXEvents, ThePointerRestingOnABoxShowsWhatItCannot) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-tips");
  // A name longer than the box it is shown in.
  const std::string name = "studio-b-rack-2-before-the-concert-season.kxb";
  const std::string file = pty.dir + "/" + name;
  // The unnamed stream is closed at the end of this statement, so the whole back-up is in the file
  // before File-Open reads it.
  std::ofstream(file, std::ios::binary) << testing_support::BackupOf(sim::DemoModel(1));

  qt::QtHost host("d700bk");
  host.SetMessageBoxHook(
      [](const qt::MessageBoxRequest&) -> std::optional<int> { return win::IDOK; });
  host.SetFileDialogHook([&](const win::FileDialogRequest&) {
    return std::optional<win::FileDialogResult>({file, name});
  });
  app::CBackupDlg main(host, pty.state, pty.Services());
  auto widget = [&](int id) { return host.WidgetFor(main.Item(id)); };
  auto tipShown = [](const QString& text) {
    return QToolTip::isVisible() && QToolTip::text() == text;
  };
  // Found in one step and used in the next, so it is kept outside both; the dialog that owns it
  // stays open until that next step presses Cancel.
  QComboBox* ports = nullptr;

  Desk desk(std::chrono::seconds(60), [&pty] { pty.sim.Stop(); });
  desk.Then(xinput::XClickWhen("press File-Open", host, main, app::idc::FileOpen,
                               [&] { return xinput::Shown(host, main); }))
      .Then("rest on Name",
            [&] { return pty.state.pc.loaded && XHover(widget(app::idc::BackupName)); })
      .Then("its tip is the whole name: rest on the PC list",
            [&] {
              // A tip comes up only after the pointer has rested a while, so false here means look
              // again later. Comparing the text keeps a tip of another widget from passing.
              if (!tipShown(QString::fromStdString(name))) return false;
              xinput::Screenshot("tips-0-name");
              return XHover(widget(app::idc::PcList));
            })
      .Then(
          "the list's tip tells the letters: press Connect",
          [&] {
            if (!tipShown(QString::fromLatin1(res::ControlTip(res::IDD_MAIN, res::IDC_PC_LIST)))) {
              return false;
            }
            xinput::Screenshot("tips-1-list");
            return xinput::XClick(widget(app::idc::Connect));
          })
      .Then("the Connect dialog is up: rest on the port box",
            [&] {
              QWidget* w = guitest::TopLevelTitled("Connect");
              // By default Qt shows tips only in the active window, so a hover made before the
              // dialog is active could bring up none.
              if (w == nullptr || QApplication::activeWindow() != w) return false;
              ports = w->findChild<QComboBox*>(
                  QStringLiteral("control_%1").arg(res::IDC_CONNECT_PORT_COMBO));
              return ports != nullptr && XHover(ports);
            })
      .Then("its tip is the whole entry: Cancel",
            [&] {
              // The tip carries the entry without the blanks around it; the width check below
              // measures the entry with them.
              if (!tipShown(ports->currentText().trimmed())) return false;
              xinput::Screenshot("tips-2-port");
              const QFontMetrics m(ports->font());
              EXPECT_GE(ports->view()->minimumWidth(), m.horizontalAdvance(ports->currentText()))
                  << "the list that drops down shows the entry whole";
              // Runs the click of a ready-made step inside this one, so Cancel is pressed only
              // after the tip has been seen.
              return xinput::XPressIn("Connect", "Cancel").done();
            })
      .Then(xinput::XClickWhen("press Exit", host, main, app::idc::Exit, [&] {
        return guitest::TopLevelTitled("Connect") == nullptr &&
               QApplication::activeWindow() == host.WidgetFor(main);
      }));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
}

}  // namespace
