// The window worked from the keyboard alone, with real key events from the X server (xdotool) on
// the window that has the input focus: the focus frame the style draws once the keys are used,
// and the radio groups of the Program Information Edit dialog moved and checked with the arrows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/backup_dlg.h"
#include "platform/qt/qt_host.h"
#include "res/resource.h"
#include "sim/model.h"
#include "tests/gui/gui_support.h"
#include "tests/gui_x/x_input.h"
#include "tests/ops/restore_fixture.h"

namespace {

using guitest::Desk;
using xinput::XKey;

// The model's focus is on `id` and Qt's focus on that control's widget, in the active window.
bool FocusOn(qt::QtHost& host, win::CDialog& dlg, int id) {
  const win::Control* focus = dlg.GetFocus();
  // The null test comes first because the two lines after it dereference `focus`. A dialog with no
  // focused control counts as "not there yet".
  return focus != nullptr && focus->GetDlgCtrlID() == id &&
         QApplication::focusWidget() == host.WidgetFor(*focus) &&
         QApplication::activeWindow() == host.WidgetFor(dlg);
}

// Draws the control into an image of its own and does not read the screen, so another window lying
// over it cannot change the result. Two looks at a control differ only if it paints itself
// differently.
QImage Look(qt::QtHost& host, win::CDialog& dlg, int id) {
  return host.WidgetFor(dlg.Item(id))->grab().toImage();
}

// Compares each button with itself. Connect has the focus in both of its pictures, before any key
// and after Tab and Shift+Tab, so what differs is the frame and not the focus. Exit is taken
// without the focus and then with it.
TEST(KeyboardWithXEvents, TheFocusFrameShowsOnceTheKeysMoveTheFocus) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-keys");
  qt::QtHost host("d700bk");
  app::CBackupDlg main(host, pty.state, pty.Services());
  QImage quiet, framed, exitFramed, exitQuiet;

  Desk desk(std::chrono::seconds(60), [&pty] { pty.sim.Stop(); });
  desk.Then("the window is up with the focus on Connect",
            [&] {
              if (!xinput::Shown(host, main) || !FocusOn(host, main, app::idc::Connect)) {
                return false;
              }
              // Both reference pictures have to be taken before the Tab below. From the first key
              // on, the style may draw the frame, and `quiet` would then equal `framed`.
              quiet = Look(host, main, app::idc::Connect);
              exitQuiet = Look(host, main, app::idc::Exit);
              xinput::Screenshot("focus-0-start");
              return XKey("Tab");
            })
      .Then("Tab has moved it to Exit",
            [&] {
              // The key event reaches the window some time after XKey returns. Returning false has
              // the step tried again, so the picture is taken only once the focus has arrived.
              if (!FocusOn(host, main, app::idc::Exit)) return false;
              exitFramed = Look(host, main, app::idc::Exit);
              xinput::Screenshot("focus-1-tab-exit");
              return XKey("shift+Tab");
            })
      .Then("Shift+Tab has brought it back to Connect", [&] {
        if (!FocusOn(host, main, app::idc::Connect)) return false;
        framed = Look(host, main, app::idc::Connect);
        xinput::Screenshot("focus-2-backtab-connect");
        // The click on Exit is what lets DoModal return; without it the test would wait for the
        // Desk's limit.
        return xinput::XClick(host.WidgetFor(main.Item(app::idc::Exit)));
      });
  // DoModal holds the thread until the window ends, so all steps have to be queued before this
  // call.
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_TRUE(main.HasEnded());
  EXPECT_NE(quiet, framed) << "Connect looks the same with the focus shown as before";
  EXPECT_NE(exitQuiet, exitFramed) << "Exit shows no focus frame after Tab";
}

// Follows one edit from the keys to the data: a file fills the PC table, the arrows set both radio
// groups of program 2, Enter closes the dialog, and the table entry is read back after the window
// has ended. No step connects, so the line serves here for its folder, state and services.
TEST(KeyboardWithXEvents, ArrowKeysSetTheRecallLockAndTheProtectionOfAPcProgram) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-radios");
  const std::string file = pty.dir + "/demo.kxb";
  std::ofstream(file, std::ios::binary) << testing_support::BackupOf(sim::DemoModel(1));
  // The one number serves as index into the PC table and as line in the PC list.
  constexpr int kProgram = 2;

  qt::QtHost host("d700bk");
  // Boxes are answered at once with OK, so none that opening the file brings up can stand in the
  // way of the steps.
  host.SetMessageBoxHook(
      [](const qt::MessageBoxRequest&) -> std::optional<int> { return win::IDOK; });
  host.SetFileDialogHook([&](const win::FileDialogRequest&) {
    return std::optional<win::FileDialogResult>({file, "demo.kxb"});
  });
  app::CBackupDlg main(host, pty.state, pty.Services());
  // Looks the dialog up afresh on each call, so null serves both as "not up yet" and, in the last
  // step, as "closed again".
  auto edit = [] { return guitest::TopLevelTitled("Program Information Edit"); };
  // Matches by the button's text, and both radio groups have a Clear and a Set. The text alone
  // does not tell which group has the focus; the order of the steps and the checks by ID do.
  auto editFocus = [&](const char* text) {
    auto* w = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return edit() != nullptr && QApplication::activeWindow() == edit() && w != nullptr &&
           w->text() == QLatin1String(text);
  };
  // Also gives false when the dialog or the button is not found. A test that something is
  // unchecked therefore means something only after editFocus has shown that the dialog is up.
  auto checked = [&](int id) {
    auto* w = edit() ? edit()->findChild<QAbstractButton*>(QStringLiteral("control_%1").arg(id))
                     : nullptr;
    return w != nullptr && w->isChecked();
  };
  // Goes up each time the protection step gets past its focus test. A total of 1 shows that Right
  // was sent there once and not repeated.
  int tabs = 0;

  Desk desk(std::chrono::seconds(60), [&pty] { pty.sim.Stop(); });
  desk.Then(xinput::XClickWhen("press File-Open", host, main, app::idc::FileOpen,
                               [&] { return xinput::Shown(host, main); }))
      .Then("double click the PC line of program 02",
            [&] {
              // The click on File-Open returns before the file is read. The list can be used once
              // entry 2 is filled and the command has let go of the guard.
              if (!pty.state.pc.Used(kProgram) || main.guard.Busy()) return false;
              auto* list = static_cast<QListWidget*>(host.WidgetFor(main.Item(app::idc::PcList)));
              return xinput::XDoubleClickLine(list, kProgram);
            })
      .Then("the edit dialog is up: Tab to the recall lock",
            [&] {
              if (!editFocus("OK")) return false;
              return XKey("Tab Tab Tab");  // Cancel, the name, the recall lock's Clear
            })
      .Then("Right on the recall lock",
            [&] {
              if (!editFocus("Clear")) return false;
              xinput::Screenshot("radios-0-recall-clear");
              return XKey("Right");
            })
      .Then("Set is checked: Tab to the protection",
            [&] {
              // Clear must have lost its check as well as Set gained one, which shows that the two
              // buttons exclude each other.
              if (!editFocus("Set") || !checked(res::IDC_RECALL_LOCK_SET) ||
                  checked(res::IDC_RECALL_LOCK_CLEAR)) {
                return false;
              }
              xinput::Screenshot("radios-1-recall-set");
              // One Tab has to leave the whole group: the next step expects a Clear button, which
              // is the protection's, as the focus is now on the lock's Set.
              return XKey("Tab");
            })
      .Then("Right on the protection, then Enter",
            [&] {
              if (!editFocus("Clear")) return false;
              ++tabs;
              return XKey("Right");
            })
      .Then("protection Set is checked: Enter",
            [&] {
              if (!editFocus("Set") || !checked(res::IDC_PROTECTION_SET)) return false;
              // An expectation and not a condition of the step: a lost check is reported as such
              // here, where returning false would only make the step run out of time.
              EXPECT_TRUE(checked(res::IDC_RECALL_LOCK_SET)) << "the other group kept its check";
              xinput::Screenshot("radios-2-protection-set");
              // Enter is pressed with the focus on a radio button, not on OK. The table values
              // checked at the end show that the dialog still took the edit over.
              return XKey("Return");
            })
      .Then(xinput::XClickWhen("press Exit", host, main, app::idc::Exit, [&] {
        return edit() == nullptr && QApplication::activeWindow() == host.WidgetFor(main);
      }));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_EQ(tabs, 1);
  // The two settings are stored in opposite senses: a lock that is Set gives 255, while a
  // protection that is Set gives 0, because the field says whether overwriting is allowed.
  EXPECT_EQ(pty.state.pc.table[kProgram].recallLock, 255);
  EXPECT_EQ(pty.state.pc.table[kProgram].overwriteAllowed, 0) << "protected";
}

TEST(KeyboardWithXEvents, ShortcutsOpenSaveEditTellAboutAndExit) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-shortcuts");
  const std::string file = pty.dir + "/demo.kxb";
  std::ofstream(file, std::ios::binary) << testing_support::BackupOf(sim::DemoModel(1));

  qt::QtHost host("d700bk");
  host.SetMessageBoxHook(
      [](const qt::MessageBoxRequest&) -> std::optional<int> { return win::IDOK; });
  int opens = 0, saves = 0;
  // Opening gets the demo file; saving is counted but gets no path. No later step closes a save
  // dialog, so the window must become active again by itself after Ctrl+S.
  host.SetFileDialogHook(
      [&](const win::FileDialogRequest& r) -> std::optional<win::FileDialogResult> {
        if (!r.open) {
          ++saves;
          return std::nullopt;
        }
        ++opens;
        return win::FileDialogResult{file, "demo.kxb"};
      });
  app::CBackupDlg main(host, pty.state, pty.Services());
  // Keys go to whichever window has the input focus, so a shortcut sent too early would land in a
  // closing dialog or during a running command. Both conditions are needed before each one.
  auto mainActive = [&] {
    return QApplication::activeWindow() == host.WidgetFor(main) && !main.guard.Busy();
  };
  auto up = [](const char* title) {
    QWidget* w = guitest::TopLevelTitled(QString::fromLatin1(title));
    return w != nullptr && QApplication::activeWindow() == w;
  };

  Desk desk(std::chrono::seconds(60), [&pty] { pty.sim.Stop(); });
  // XKey stands last in the chain, so the key is sent only when the conditions before it hold, and
  // its result ends the step.
  desk.Then("Ctrl+O", [&] { return xinput::Shown(host, main) && mainActive() && XKey("ctrl+o"); })
      .Then("the file is open: a click on the line of program 02",
            [&] {
              // The click also gives the list the focus, which the next step waits for before it
              // sends F2.
              if (opens != 1 || !pty.state.pc.Used(2) || !mainActive()) return false;
              auto* list = static_cast<QListWidget*>(host.WidgetFor(main.Item(app::idc::PcList)));
              return xinput::XClickLine(list, 2);
            })
      .Then("F2 on it",
            [&] { return main.GetFocus() == main.pcList && mainActive() && XKey("F2"); })
      .Then("its edit dialog is up: Escape",
            [&] { return up("Program Information Edit") && XKey("Escape"); })
      .Then("F1", [&] { return mainActive() && XKey("F1"); })
      .Then("the About box is up: Enter",
            [&] { return up("About KXR-D700 Data Back Up Tool") && XKey("Return"); })
      .Then("Ctrl+S", [&] { return mainActive() && XKey("ctrl+s"); })
      .Then("the save dialog was asked for: Ctrl+Q",
            [&] { return saves == 1 && mainActive() && XKey("ctrl+q"); });
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  // No step clicks Exit, so the window can have ended in time only through Ctrl+Q.
  EXPECT_TRUE(main.HasEnded());
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(saves, 1);
}

// The real open dialog, reached with Ctrl+O: its file types read as the tool names them.
TEST(KeyboardWithXEvents, TheOpenDialogNamesItsFileTypesOnce) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-filters");
  // Unlike the tests above, this one sets no file dialog hook, so Ctrl+O brings up a real
  // QFileDialog.
  qt::QtHost host("d700bk");
  app::CBackupDlg main(host, pty.state, pty.Services());
  QStringList types;
  auto fileDialog = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) return d;
    }
    // The cast gives both returns the same type, which a lambda without a declared return type
    // requires.
    return static_cast<QFileDialog*>(nullptr);
  };

  Desk desk(std::chrono::seconds(60), [&pty] { pty.sim.Stop(); });
  desk.Then("Ctrl+O",
            [&] {
              return xinput::Shown(host, main) &&
                     QApplication::activeWindow() == host.WidgetFor(main) && XKey("ctrl+o");
            })
      .Then("the open dialog is up: Escape",
            [&] {
              QFileDialog* d = fileDialog();
              if (d == nullptr || QApplication::activeWindow() != d) return false;
              auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
              // Every early return comes before the loop, since a second pass would append the
              // same names to `types` again.
              if (combo == nullptr) return false;
              for (int i = 0; i < combo->count(); ++i) types << combo->itemText(i);
              xinput::Screenshot("filters-0-open-dialog");
              return XKey("Escape");
            })
      .Then("Ctrl+Q", [&] {
        return fileDialog() == nullptr && QApplication::activeWindow() == host.WidgetFor(main) &&
               XKey("ctrl+q");
      });
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  // Compares the whole list, so a pattern repeated after a name, an extra type or another order
  // fails.
  EXPECT_EQ(types, QStringList({"KXR-D700 BackUpData(*.kxb)", "All Files (*.*)"}));
}

// Digits typed on the Connect dialog's ID list go to that ID.
TEST(KeyboardWithXEvents, DigitsTypedOnTheIdListChooseThatId) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty("d700bk-digits");
  qt::QtHost host("d700bk");
  app::CBackupDlg main(host, pty.state, pty.Services());
  QListWidget* ids = nullptr;
  QString chosen;
  auto connectUp = [] {
    QWidget* w = guitest::TopLevelTitled("Connect");
    return w != nullptr && QApplication::activeWindow() == w ? w : nullptr;
  };

  Desk desk(std::chrono::seconds(60), [&pty] { pty.sim.Stop(); });
  desk.Then("Space on Connect",
            [&] {
              return xinput::Shown(host, main) && FocusOn(host, main, app::idc::Connect) &&
                     XKey("space");
            })
      .Then("the Connect dialog is up: Tab to the ID list",
            [&] {
              QWidget* w = connectUp();
              if (w == nullptr) return false;
              // The list belongs to the dialog, so `ids` is used only in the steps before Escape,
              // and the chosen text is copied out while the dialog is up.
              ids = w->findChild<QListWidget*>(
                  QStringLiteral("control_%1").arg(res::IDC_CONNECT_ID_LIST));
              return ids != nullptr && XKey("Tab Tab");
            })
      .Then("1 then 2", [&] { return QApplication::focusWidget() == ids && XKey("1 2"); })
      .Then("ID 12 is chosen: Escape",
            [&] {
              // Rows count from 0 and IDs from 1, so ID 12 is row 11. Had the 2 started a new
              // search instead of extending the 1, the row would be that of another ID.
              if (ids->currentRow() != 11 || ids->selectedItems().size() != 1) return false;
              chosen = ids->selectedItems()[0]->text();
              xinput::Screenshot("digits-0-id-12");
              return XKey("Escape");
            })
      .Then(xinput::XClickWhen("press Exit", host, main, app::idc::Exit, [&] {
        return connectUp() == nullptr && QApplication::activeWindow() == host.WidgetFor(main);
      }));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_EQ(chosen, " ID 12");
  EXPECT_EQ(pty.state.CurrentDeviceId, 0) << "Escape connected nothing";
}

}  // namespace
