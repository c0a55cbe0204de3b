// The keyboard focus on the Qt host is the model's: Qt shows it where the model has it (on the
// dialog's window itself when no control has it), never moves it by itself, and keys act on the
// control the model has focused. Keys are real key events sent to whatever holds Qt's focus.
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "gui_support.h"
#include "platform/serial/com_port_path.h"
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

// The keys that move a list's caret line, as real key events on the list that has the focus: each
// moves the caret, and the selection with it, the way it points.
TEST(QtHostFocus, ListKeysMoveTheCaretLineTheWayTheyPoint) {
  guitest::App();
  guitest::Deadline deadline;
  constexpr int kLines = 10;
  struct Case {
    const char* what;
    Qt::Key key;
    int from, to;
  };
  const Case cases[] = {
      {"Up", Qt::Key_Up, 5, 4},
      {"Down", Qt::Key_Down, 5, 6},
      {"Up on the first line", Qt::Key_Up, 0, 0},
      {"Down on the last line", Qt::Key_Down, kLines - 1, kLines - 1},
      {"Home", Qt::Key_Home, 5, 0},
      {"End", Qt::Key_End, 5, kLines - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qt::QtHost host("d700bk");
    ProbeDialog d(host, res::MainDialogTemplate());
    d.passOkCancelClose = false;
    d.init = [](ProbeDialog& d) {
      for (int i = 0; i < kLines; ++i) d.Item(1004).AddString("line " + std::to_string(i));
    };
    d.probe = [&](ProbeDialog& d) {
      win::Control& list = d.Item(1004);
      list.UserClickLine(c.from);
      d.GotoDlgCtrl(&list);
      ASSERT_EQ(QApplication::focusWidget(), host.WidgetFor(list));
      QTest::keyClick(Focused(), c.key);
      EXPECT_EQ(list.GetCaretIndex(), c.to)
          << c.what << " moved the caret from line " << c.from << " to line "
          << list.GetCaretIndex() << ", not to line " << c.to;
      EXPECT_EQ(list.GetSelItems(), std::vector<int>{c.to});
      d.EndDialog(win::IDCANCEL);
    };
    d.DoModal();
  }
}

// The tool against d700sim, driven from the keyboard where a person would use it. Wherever the
// tool moves or drops the focus (a button disabled under it, a dialog closing), Qt's focus is
// the model's, and Space then Enter on it never end the tool.
TEST(FocusOverPty, SpaceAndEnterActOnlyOnTheFocusTheModelHas) {
  guitest::App();

  guitest::PtyLine pty("d700bk-focus");
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";
  const std::string& dir = pty.dir;

  qt::QtHost host("d700bk");
  // Questions are answered Cancel (Space on "Back up (all) >>" asks one), notices OK.
  std::vector<qt::MessageBoxRequest> boxes;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    boxes.push_back(r);
    return (r.type & win::MB_TYPEMASK) == win::MB_OKCANCEL ? win::IDCANCEL : win::IDOK;
  });
  // COM 1 is the simulator's terminal, as ./run.sh sets it up; COM 2 leads nowhere.
  app::ProcessState& state = pty.state;
  app::CBackupDlg main(host, state, pty.Services([link = pty.link, dir](int n) {
    return n == 1 ? link : dir + "/no-such-port";
  }));

  auto window = [&] { return host.WidgetFor(main); };
  auto mainActive = [&] {
    return window() != nullptr && QApplication::activeWindow() == window() && !main.HasEnded();
  };
  auto dialogUp = [](const char* title) {
    QWidget* w = guitest::TopLevelTitled(QString::fromLatin1(title));
    return w != nullptr && QApplication::activeWindow() == w;
  };
  auto gone = [](const char* title) {
    return guitest::TopLevelTitled(QString::fromLatin1(title)) == nullptr;
  };
  auto byes = [&] {
    const std::vector<std::string> heard = guitest::CommandsHeard(pty.frames);
    return std::count(heard.begin(), heard.end(), "bye");
  };
  auto expectFocusAgrees = [&](const std::string& when) {
    const win::Control* focus = main.GetFocus();
    EXPECT_EQ(QApplication::focusWidget(), ExpectedFocus(host, main))
        << when << ": the model has " << (focus ? focus->GetWindowText() : "none") << ", Qt shows "
        << Describe(QApplication::focusWidget());
  };

  // What the person does runs posted, outside the desk's timer tick: a key or click that opens a
  // modal dialog runs that dialog's loop inside it.
  QTimer desk;
  auto post = [&desk](std::function<void()> f) { QTimer::singleShot(0, &desk, std::move(f)); };
  bool keysDone = false;
  auto spaceThenEnter = [&] {
    keysDone = false;
    post([&] {
      QTest::keyClick(Focused(), Qt::Key_Space);
      QTest::keyClick(Focused(), Qt::Key_Return);
      keysDone = true;
    });
  };
  auto click = [&](int id) {
    post([&host, &main, id] { QTest::mouseClick(host.WidgetFor(main.Item(id)), Qt::LeftButton); });
  };
  // After the keys the tool is still there, and so is its focus.
  auto stillOpen = [&](const std::string& when) {
    EXPECT_TRUE(main.IsRunning() && !main.HasEnded()) << when;
    expectFocusAgrees(when + ", after Space and Enter");
  };

  struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  size_t questionsBefore = 0;
  const std::vector<Step> steps = {
      {"the main window is up", mainActive,
       [&] {
         expectFocusAgrees("at start");
         post([] { QTest::keyClick(Focused(), Qt::Key_Space); });  // "Connect"
       }},
      {"the Connect dialog is up", [&] { return dialogUp("Connect"); },
       [&] { post([] { QTest::keyClick(Focused(), Qt::Key_Return); }); }},  // OK, COM 1, ID 01
      {"Connect has ended with OK",
       [&] { return gone("Connect") && mainActive() && state.CurrentDeviceId != 0; },
       [&] {
         expectFocusAgrees("after Connect/OK");
         spaceThenEnter();
       }},
      {"Space and Enter after Connect/OK", [&] { return keysDone; },
       [&] { stillOpen("after Connect/OK"); }},
      {"the program list has been read",
       [&] {
         return main.Item(app::idc::DeviceList).GetCount() == 51 &&
                main.Item(app::idc::Disconnect).IsWindowEnabled() && mainActive();
       },
       [&] {
         EXPECT_EQ(main.GetFocus(), &main.Item(app::idc::BackUpAll));
         expectFocusAgrees("after the list read");
         questionsBefore = boxes.size();
         spaceThenEnter();
       }},
      {"Space and Enter after the list read", [&] { return keysDone; },
       [&] {
         stillOpen("after the list read");
         EXPECT_EQ(boxes.size(), questionsBefore + 1) << "Space pressed \"Back up (all) >>\"";
         click(app::idc::Disconnect);
       }},
      {"the Disconnect dialog is up", [&] { return dialogUp("Disconnect"); },
       [&] {
         post([] {
           QTest::keyClick(Focused(), Qt::Key_Tab);
           auto* cancel = qobject_cast<QPushButton*>(Focused());
           EXPECT_TRUE(cancel != nullptr && cancel->text() == QStringLiteral("Cancel"));
           QTest::keyClick(Focused(), Qt::Key_Return);
         });
       }},
      {"Disconnect has been cancelled", [&] { return gone("Disconnect") && mainActive(); },
       [&] {
         EXPECT_NE(state.CurrentDeviceId, 0) << "Enter on Cancel keeps the connection";
         EXPECT_EQ(byes(), 0) << "Enter on Cancel sent the goodbye";
         expectFocusAgrees("after Disconnect was cancelled");
         spaceThenEnter();
       }},
      {"Space and Enter after Disconnect was cancelled", [&] { return keysDone; },
       [&] {
         stillOpen("after Disconnect was cancelled");
         click(app::idc::Disconnect);
       }},
      {"the Disconnect dialog is up again", [&] { return dialogUp("Disconnect"); },
       [&] { post([] { QTest::keyClick(Focused(), Qt::Key_Return); }); }},  // OK
      {"Disconnect has ended with OK",
       [&] { return gone("Disconnect") && mainActive() && state.CurrentDeviceId == 0; },
       [&] {
         EXPECT_EQ(byes(), 1);
         expectFocusAgrees("after Disconnect/OK");
         spaceThenEnter();
       }},
      {"Space and Enter after Disconnect/OK", [&] { return keysDone; },
       [&] {
         stillOpen("after Disconnect/OK");
         click(app::idc::Connect);
       }},
      {"the Connect dialog is up again", [&] { return dialogUp("Connect"); },
       [&] {
         post([] {
           // Past Cancel and the ID list to the port, one down to COM 2, and connect.
           for (int i = 0; i < 3; ++i) QTest::keyClick(Focused(), Qt::Key_Tab);
           QTest::keyClick(Focused(), Qt::Key_Down);
           QTest::keyClick(Focused(), Qt::Key_Return);
         });
       }},
      {"the connect on COM 2 has failed",
       [&] {
         return gone("Connect") && mainActive() && main.Item(app::idc::Connect).IsWindowEnabled();
       },
       [&] {
         EXPECT_EQ(state.CurrentComPort, 2);
         EXPECT_EQ(state.CurrentDeviceId, 0);
         expectFocusAgrees("after the failed connect");
         spaceThenEnter();
       }},
      {"Space and Enter after the failed connect", [&] { return keysDone; },
       [&] {
         stillOpen("after the failed connect");
         post([&] { window()->close(); });
       }},
  };

  size_t step = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  QObject::connect(&desk, &QTimer::timeout, [&] {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "stuck waiting for: " << steps[std::min(step, steps.size() - 1)].name;
      pty.sim.Stop();
      std::abort();  // a nested modal run cannot be unwound from here
    }
    if (step < steps.size() && steps[step].ready()) steps[step++].act();
  });
  desk.start(20);
  main.DoModal();
  desk.stop();

  EXPECT_EQ(step, steps.size()) << "the tool ended before: "
                                << steps[std::min(step, steps.size() - 1)].name;
  pty.sim.Stop();
  EXPECT_EQ(byes(), 1);
}

}  // namespace
