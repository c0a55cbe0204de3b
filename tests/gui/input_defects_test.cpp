// Two ways real input went wrong on the Qt host, each driven here by key and mouse events:
//  - a filtered edit (the Program Information Edit dialog's name) must keep the caret where the
//    filter put it, so that typing goes on there;
//  - a click on a list that lacks the focus, its caret line scrolled out of view, selects the line
//    under the mouse, not the one a scroll back to the caret brings there.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/backup_app.h"
#include "app/backup_dlg.h"
#include "gui_support.h"
#include "ops/program_info_dlg.h"
#include "platform/serial/memory_device.h"
#include "res/resource.h"
#include "res/templates.h"

namespace {

TEST(QtInput, TypingIntoTheFilteredNameGoesOnWhereTheFilterLeftTheCaret) {
  guitest::App();
  guitest::Deadline deadline;
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const std::string folder = tmp.path().toStdString();
  qt::QtHost host("d700bk");
  serial::MemoryDevice device;
  app::MainDialogServices services{device,
                                   [](int n) { return "/dev/null-com" + std::to_string(n); },
                                   [folder] { return folder; },
                                   {}};
  app::CBackupApp application(host, std::move(services), folder + "/d700bk.INI");

  bool probed = false;
  QTimer::singleShot(0, [&] {
    auto* main = dynamic_cast<app::CBackupDlg*>(application.mainWindow);
    ASSERT_NE(main, nullptr);
    ops::CProgramInfoDlg info(main->ctx, 5);  // an empty name to start from
    QTimer::singleShot(0, [&] {
      auto* edit = qobject_cast<QLineEdit*>(host.WidgetFor(*info.nameEdit));
      ASSERT_NE(edit, nullptr);
      // Keys go to the active window only.
      EXPECT_TRUE(QTest::qWaitForWindowActive(edit->window()));
      QTest::mouseClick(edit, Qt::LeftButton);
      EXPECT_TRUE(info.nameEdit->HasFocus());
      // "(" and "~" are refused: each is taken out again and the caret stays where it was.
      QTest::keyClicks(edit, QStringLiteral("Snare(2~x"));
      EXPECT_EQ(edit->text(), QStringLiteral("Snare2x"));
      EXPECT_EQ(info.nameEdit->GetWindowText(), "Snare2x");
      EXPECT_EQ(edit->cursorPosition(), 7);

      // The caret moved by the person reaches the model: a refused character typed in the middle
      // leaves the caret there, and the next character goes in after the accepted one.
      QTest::keyClick(edit, Qt::Key_Home);
      QTest::keyClick(edit, Qt::Key_Right);
      int start = -1, end = -1;
      info.nameEdit->GetEditSel(start, end);
      EXPECT_EQ(start, 1);
      EXPECT_EQ(end, 1);
      QTest::keyClicks(edit, QStringLiteral("-(x"));
      EXPECT_EQ(edit->text(), QStringLiteral("S-xnare2x"));
      EXPECT_EQ(edit->cursorPosition(), 3);

      // A selection made with the keyboard is replaced by what is typed over it.
      QTest::keyClick(edit, Qt::Key_End);
      QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
      QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
      info.nameEdit->GetEditSel(start, end);
      EXPECT_EQ(start, 7);
      EXPECT_EQ(end, 9);
      QTest::keyClicks(edit, QStringLiteral("(9"));
      EXPECT_EQ(edit->text(), QStringLiteral("S-xnare9"));
      EXPECT_EQ(info.nameEdit->GetWindowText(), "S-xnare9");
      info.EndDialog(win::IDCANCEL);
    });
    info.DoModal();
    probed = true;
    QApplication::activeModalWidget()->close();
  });
  application.Run();
  EXPECT_TRUE(probed);
}

TEST(QtInput, AClickOnAListWithoutFocusSelectsTheLineUnderTheMouse) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  guitest::ProbeDialog dialog(host, res::StoreDialogTemplate());
  dialog.probe = [&](guitest::ProbeDialog& d) {
    win::Control& slots = d.Item(res::IDC_STORE_SLOT_LIST);
    for (int i = 0; i <= 50; ++i) {
      char line[8];
      std::snprintf(line, sizeof line, " %02d", i);
      slots.AddString(line);
    }
    slots.SetCurSel(0);
    d.Item(win::IDOK).SetFocus();  // the list lacks the focus
    auto* list = qobject_cast<QListWidget*>(host.WidgetFor(slots));
    ASSERT_NE(list, nullptr);
    // Scrolled down by its bar, as a person does it: line 03 at the top, the caret out of view.
    list->verticalScrollBar()->setValue(3);
    QCoreApplication::processEvents();
    ASSERT_EQ(list->indexAt(QPoint(2, 2)).row(), 3);
    const QRect target = list->visualItemRect(list->item(4));
    ASSERT_TRUE(list->viewport()->rect().contains(target.center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, target.center());
    EXPECT_EQ(slots.GetCurSel(), 4);
    EXPECT_TRUE(slots.HasFocus());
    EXPECT_EQ(list->currentRow(), 4);
    EXPECT_EQ(list->indexAt(QPoint(2, 2)).row(), 3) << "the list stays where it was scrolled";

    // Below the last line of a short list: the list takes the focus, the selection stays.
    d.Item(win::IDOK).SetFocus();
    while (slots.GetCount() > 1) slots.DeleteString(slots.GetCount() - 1);
    slots.SetCurSel(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(2, list->viewport()->height() - 2));
    EXPECT_TRUE(slots.HasFocus());
    EXPECT_EQ(slots.GetCurSel(), 0);
    d.EndDialog(win::IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
}

}  // namespace
