// Ways real input went wrong on the Qt host, each driven here by key and mouse events:
//  - a filtered edit (the Program Information Edit dialog's name) must keep the caret where the
//    filter put it, so that typing goes on there;
//  - a character the processor's 8-bit text lacks ("€", "ł", an emoji) is dropped as the name's
//    filter drops a refused one, where it used to arrive as an accepted "?"; a path takes it;
//  - a click on a list that lacks the focus, its caret line scrolled out of view, selects the line
//    under the mouse, not the one a scroll back to the caret brings there.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/backup_app.h"
#include "app/backup_dlg.h"
#include "app/program_info_dlg.h"
#include "gui_support.h"
#include "res/resource.h"
#include "res/templates.h"
#include "support/memory_device.h"

namespace {

// Types `text` as a keyboard sends it: one key event per character, carrying that character, an
// emoji's two UTF-16 halves in one event. (QTest::keyClicks sends only what Latin-1 holds.)
void TypeAsAKeyboard(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
    i += n;
  }
}

// Runs `typing` in the Program Information Edit dialog of program 5 (an empty name to start
// from), opened over the main window of the whole application, once a click on the name has
// given it the focus; the dialog is cancelled afterwards.
void TypeIntoTheName(const std::function<void(app::CProgramInfoDlg&, QLineEdit*)>& typing) {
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
    auto* main = application.MainDialog();
    ASSERT_NE(main, nullptr);
    app::CProgramInfoDlg info(main->host(), main->state, 5);
    QTimer::singleShot(0, [&] {
      auto* edit = qobject_cast<QLineEdit*>(host.WidgetFor(*info.nameEdit));
      ASSERT_NE(edit, nullptr);
      // Keys go to the active window only.
      EXPECT_TRUE(QTest::qWaitForWindowActive(edit->window()));
      QTest::mouseClick(edit, Qt::LeftButton);
      EXPECT_TRUE(info.nameEdit->HasFocus());
      typing(info, edit);
      info.EndDialog(win::IDCANCEL);
    });
    info.DoModal();
    probed = true;
    QApplication::activeModalWidget()->close();
  });
  application.Run();
  EXPECT_TRUE(probed);
}

TEST(QtInput, TypingIntoTheFilteredNameGoesOnWhereTheFilterLeftTheCaret) {
  TypeIntoTheName([](app::CProgramInfoDlg& info, QLineEdit* edit) {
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
  });
}

TEST(QtInput, ACharacterLatin1LacksIsDroppedFromTheNameLikeARefusedOne) {
  TypeIntoTheName([](app::CProgramInfoDlg& info, QLineEdit* edit) {
    // Each step: what is typed where the caret is, the name and the caret afterwards. "é" is
    // Latin-1 and reaches the name's filter, which refuses it as it refuses "~"; the others
    // never reach the model.
    struct Step {
      QString typed;
      std::string name;
      int caret;
    };
    const Step steps[] = {
        {QStringLiteral("Ab€"), "Ab", 2},
        {QStringLiteral("ł"), "Ab", 2},
        {QStringLiteral("😀c"), "Abc", 3},
        {QStringLiteral("é~d"), "Abcd", 4},
    };
    for (const Step& step : steps) {
      TypeAsAKeyboard(edit, step.typed);
      const std::string shown = step.typed.toStdString();
      EXPECT_EQ(info.nameEdit->GetWindowText(), step.name) << shown;
      EXPECT_EQ(edit->text(), QString::fromLatin1(step.name)) << shown;
      EXPECT_EQ(edit->cursorPosition(), step.caret) << shown;
    }
    // In the middle, too: the caret stays where the refused character would have gone, and the
    // next character goes in there.
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Right);
    TypeAsAKeyboard(edit, QStringLiteral("€😀x"));
    EXPECT_EQ(edit->text(), QStringLiteral("Axbcd"));
    EXPECT_EQ(edit->cursorPosition(), 2);
    int start = -1, end = -1;
    info.nameEdit->GetEditSel(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 2);
  });
}

// Without a filter, what reaches the model is Latin-1 in a processor's text, single or multi-line,
// and every character in a path's UTF-8.
TEST(QtInput, TypedTextIsLatin1ForTheProcessorAndUtf8ForAPath) {
  guitest::App();
  guitest::Deadline deadline;
  const QString typed = QStringLiteral("é€ł😀x");
  struct Case {
    const char* what;
    const win::DialogTemplate& tmpl;
    int id;
    std::string model;
    QString shown;
  };
  const Case cases[] = {
      {"a name", res::ProgramInfoDialogTemplate(), res::IDC_PROGRAM_NAME, "\xe9x",
       QStringLiteral("éx")},
      {"an information box", res::MainDialogTemplate(), res::IDC_DEVICE_INFO, "\xe9x",
       QStringLiteral("éx")},
      {"a file name", res::MainDialogTemplate(), res::IDC_BACKUP_NAME, typed.toStdString(), typed},
  };
  for (const Case& c : cases) {
    qt::QtHost host("d700bk");
    guitest::ProbeDialog dialog(host, c.tmpl);
    dialog.probe = [&](guitest::ProbeDialog& d) {
      win::Control& control = d.Item(c.id);
      QWidget* widget = host.WidgetFor(control);
      ASSERT_NE(widget, nullptr);
      EXPECT_TRUE(QTest::qWaitForWindowActive(widget->window()));
      control.SetFocus();
      TypeAsAKeyboard(widget, typed);
      EXPECT_EQ(control.GetWindowText(), c.model) << c.what;
      const auto* line = qobject_cast<QLineEdit*>(widget);
      const auto* box = qobject_cast<QPlainTextEdit*>(widget);
      EXPECT_EQ(line ? line->text() : box->toPlainText(), c.shown) << c.what;
      if (line) {
        EXPECT_EQ(line->cursorPosition(), c.shown.size()) << c.what;
        int start = -1, end = -1;
        control.GetEditSel(start, end);
        EXPECT_EQ(end, static_cast<int>(c.model.size())) << c.what;
      }
      d.EndDialog(win::IDOK);
    };
    dialog.DoModal();
  }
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
