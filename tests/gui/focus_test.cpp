// The keyboard focus on the Qt host is the model's: Qt shows it where the model has it (on the
// dialog's window itself when no control has it), never moves it by itself, and keys act on the
// control the model has focused. Keys are real key events sent to whatever holds Qt's focus.
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "gui_support.h"
#include "res/templates.h"

namespace {

using guitest::ProbeDialog;

// Where a person's key presses go: the focus widget, or the active window when there is none.
QWidget* Focused() {
  QWidget* w = QApplication::focusWidget();
  return w != nullptr ? w : QApplication::activeWindow();
}

// The widget that must hold Qt's focus for what the model says.
QWidget* ExpectedFocus(const qt::QtHost& host, const win::CDialog& d) {
  return d.GetFocus() != nullptr ? host.WidgetFor(*d.GetFocus()) : host.WidgetFor(d);
}

std::string Describe(QWidget* w) {
  if (w == nullptr) return "nothing";
  if (auto* button = qobject_cast<QPushButton*>(w)) return "button " + button->text().toStdString();
  return w->objectName().toStdString() + " " + w->windowTitle().toStdString();
}

TEST(QtHostFocus, QtShowsTheModelsFocusAndKeysActOnIt) {
  guitest::App();
  guitest::Deadline deadline;
  const std::vector<int> buttons = {1001, 1006, 1011, 1013, 1005, 1012, 1007, 1008, 1017};
  using Act = std::function<void(qt::QtHost&, ProbeDialog&)>;
  struct Case {
    const char* what;
    Act act;
    int focus;  // the model's focus afterwards; 0: the dialog itself
    std::vector<int> clicked;
  };
  auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(Focused(), k, mods);
  };
  // "Connect" opens a dialog and is disabled meanwhile, as the tool's own Connect does;
  // `meanwhile` runs in that dialog before Esc ends it.
  auto connectOpensADialog = [](std::function<void(ProbeDialog&)> meanwhile) {
    return [meanwhile](qt::QtHost& host, ProbeDialog& d) {
      d.On(1001, win::BN_CLICKED, [&host, &d, meanwhile] {
        d.Item(1001).EnableWindow(false);
        ProbeDialog sub(host, res::DisconnectDialogTemplate());
        sub.probe = [&d, meanwhile](ProbeDialog&) {
          if (meanwhile) meanwhile(d);
          QTest::keyClick(Focused(), Qt::Key_Escape);
        };
        sub.DoModal();
      });
      QTest::keyClick(Focused(), Qt::Key_Space);
    };
  };
  const Case cases[] = {
      {"a disabled focused button leaves the focus on the dialog: Space and Enter press nothing",
       [&](qt::QtHost&, ProbeDialog& d) {
         d.Item(1001).EnableWindow(false);
         key(Qt::Key_Space);
         key(Qt::Key_Return);
         key(Qt::Key_Down);
       },
       0,
       {}},
      {"so does a hidden one",
       [&](qt::QtHost&, ProbeDialog& d) {
         d.Item(1001).ShowWindow(false);
         key(Qt::Key_Space);
         key(Qt::Key_Return);
       },
       0,
       {}},
      {"from the dialog itself Tab goes on after the lost button, and Space clicks that one",
       [&](qt::QtHost&, ProbeDialog& d) {
         d.Item(1001).EnableWindow(false);
         key(Qt::Key_Tab);
         key(Qt::Key_Space);
       },
       1006,
       {1006}},
      {"Shift+Tab goes the other way round",
       [&](qt::QtHost&, ProbeDialog& d) {
         d.Item(1001).EnableWindow(false);
         key(Qt::Key_Tab, Qt::ShiftModifier);
       },
       1017,
       {}},
      {"an arrow key on a button moves the focus as the model moves it",
       [&](qt::QtHost&, ProbeDialog&) { key(Qt::Key_Down); },
       1006,
       {}},
      {"a click where no control takes the focus leaves it where it is",
       [](qt::QtHost& host, ProbeDialog& d) {
         QTest::mouseClick(host.WidgetFor(d), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
       },
       1001,
       {}},
      {"a click on a list gives it the focus through the model",
       [](qt::QtHost& host, ProbeDialog& d) {
         auto* list = static_cast<QListWidget*>(host.WidgetFor(d.Item(1004)));
         QTest::mouseClick(list->viewport(), Qt::LeftButton);
       },
       1004,
       {}},
      {"a key that reaches another widget acts on the model's focus",
       [](qt::QtHost& host, ProbeDialog& d) {
         QTest::keyClick(host.WidgetFor(d.Item(1006)), Qt::Key_Space);
       },
       1001,
       {1001}},
      {"when a dialog above closes, the focus stays on the dialog itself",
       connectOpensADialog(nullptr),
       0,
       {1001}},
      {"or goes where the model moved it while the dialog was open",
       connectOpensADialog([](ProbeDialog& d) { d.GotoDlgCtrl(&d.Item(1004)); }),
       1004,
       {1001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qt::QtHost host("d700bk");
    ProbeDialog d(host, res::MainDialogTemplate());
    d.passOkCancelClose = false;
    std::vector<int> clicked;
    for (int id : buttons) d.On(id, win::BN_CLICKED, [&clicked, id] { clicked.push_back(id); });
    d.probe = [&](ProbeDialog& d) {
      ASSERT_EQ(QApplication::focusWidget(), host.WidgetFor(d.Item(1001)));
      c.act(host, d);
      // A dialog above that closed hands the keyboard back to this window on the next events.
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return QApplication::activeWindow() == host.WidgetFor(d); }));
      const win::Control* focus = d.GetFocus();
      EXPECT_EQ(focus ? focus->GetDlgCtrlID() : 0, c.focus);
      EXPECT_EQ(QApplication::focusWidget(), ExpectedFocus(host, d))
          << "Qt shows " << Describe(QApplication::focusWidget());
      d.EndDialog(win::IDCANCEL);
    };
    d.DoModal();
    EXPECT_EQ(clicked, c.clicked);
    EXPECT_EQ(d.oks, 0) << "Enter never reaches the main dialog's OK";
  }
}

}  // namespace
