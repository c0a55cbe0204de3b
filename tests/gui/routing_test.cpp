// What a person does in a QtHost window reaches the model, and what the model changes reaches the
// widgets without coming back as input.
#include <sys/eventfd.h>
#include <unistd.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "gui_support.h"
#include "res/templates.h"

namespace {

using guitest::ProbeDialog;

// Looks a control up by id in the model, then asks the host for the Qt widget that mirrors it.
// Callers static_cast the result with no runtime check, so the id must belong to a control whose
// widget really has that class.
QWidget* W(qt::QtHost& host, ProbeDialog& d, int id) { return host.WidgetFor(d.Item(id)); }

TEST(QtHostKeys, MainDialogIgnoresEnterSendsEscToCancelAndCloseBoxToClose) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog d(host, res::MainDialogTemplate());
  // With this off, Esc and the close box are only counted and do not end the run, so one probe can
  // try all of them in turn.
  d.passOkCancelClose = false;
  int connectClicks = 0;
  d.On(1001, win::BN_CLICKED, [&] { ++connectClicks; });
  // The probe runs inside DoModal, while the window is up. Its parameter hides the outer d, but
  // both are the same dialog.
  d.probe = [&](ProbeDialog& d) {
    auto* window = static_cast<QDialog*>(host.WidgetFor(d));
    QWidget* connect = W(host, d, 1001);
    EXPECT_EQ(window->focusWidget(), connect) << "the first tab stop has the focus";
    QTest::keyClick(connect, Qt::Key_Return);
    // Qt has separate codes for the main Return key and the keypad Enter key, so both are tried.
    QTest::keyClick(window, Qt::Key_Enter);
    EXPECT_EQ(d.oks, 0) << "OK is hidden and disabled";
    EXPECT_EQ(connectClicks, 0) << "and Enter does not press the focused button either";
    QTest::keyClick(connect, Qt::Key_Space);
    EXPECT_EQ(connectClicks, 1) << "Space does";
    QTest::keyClick(connect, Qt::Key_Escape);
    EXPECT_EQ(d.cancels, 1);
    window->close();
    EXPECT_EQ(d.closes, 1);
    // The key event goes straight to the widget and no window manager sees it, so the host itself
    // has to turn Alt+F4 into a close request.
    QTest::keyClick(connect, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(d.closes, 2);
    // None of Qt's own ways to finish a dialog may end the run.
    window->reject();
    window->accept();
    window->done(0);
    EXPECT_TRUE(d.IsRunning());
    EXPECT_TRUE(window->isVisible());
    // The only call in this test that may end the run. Its argument is what DoModal returns below.
    d.EndDialog(win::IDCANCEL);
  };
  EXPECT_EQ(d.DoModal(), win::IDCANCEL);
  // Still the single Esc from above: neither the close box, Alt+F4 nor QDialog::reject() may be
  // counted as a Cancel.
  EXPECT_EQ(d.cancels, 1);
}

// Runs each row of the table on a new host and dialog, so no focus or counter carries over from
// one case to the next.
TEST(QtHostKeys, SubDialogsEndThroughTheirDefaultButtonEscAndCloseBox) {
  guitest::App();
  guitest::Deadline deadline;
  enum class Act { Enter, Escape, CloseBox, ClickCancel, TabsThenEnter };
  struct Case {
    int tmpl;
    Act act;
    int result;
    // Number of Tab presses before Enter, read only for TabsThenEnter. The default lets the other
    // rows leave it out.
    int tabs = 0;
  };
  const Case cases[] = {
      {175, Act::Enter, win::IDOK},
      {175, Act::Escape, win::IDCANCEL},
      {175, Act::CloseBox, win::IDCANCEL},
      {174, Act::Enter, win::IDOK},
      {130, Act::Enter, win::IDOK},
      {134, Act::ClickCancel, win::IDCANCEL},
      {1046, Act::Escape, win::IDCANCEL},
      // Enter presses the focused button: "Cancel" of Disconnect, "cancel" of Over Write.
      {175, Act::TabsThenEnter, win::IDCANCEL, 1},
      {130, Act::TabsThenEnter, win::IDCANCEL, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("template " + std::to_string(c.tmpl) + " act " + std::to_string(int(c.act)));
    qt::QtHost host("d700bk");
    // The lookup result is dereferenced unchecked, so a template number added to the table has to
    // exist in the resources.
    ProbeDialog d(host, *res::FindTemplate(c.tmpl));
    d.probe = [&](ProbeDialog& d) {
      QWidget* window = host.WidgetFor(d);
      // A dialog may have no focused child yet, and QTest needs a real widget to send keys to, so
      // the window itself stands in.
      QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
      switch (c.act) {
        case Act::Enter:
          QTest::keyClick(focus, Qt::Key_Return);
          break;
        case Act::Escape:
          QTest::keyClick(focus, Qt::Key_Escape);
          break;
        case Act::CloseBox:
          window->close();
          break;
        case Act::ClickCancel:
          QTest::mouseClick(W(host, d, 2), Qt::LeftButton);
          break;
        case Act::TabsThenEnter:
          // The focus widget is asked for again on each pass because every Tab moves it. Template
          // 175 needs one step to reach Cancel, 130 needs three.
          for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
          // Without this check, Enter on some other button could give a misleading result.
          EXPECT_EQ(QApplication::focusWidget(), W(host, d, win::IDCANCEL));
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
          break;
      }
    };
    EXPECT_EQ(d.DoModal(), c.result);
    EXPECT_EQ(d.oks, c.result == win::IDOK ? 1 : 0);
    // A close box also ends in IDCANCEL, so the result alone cannot tell it from Esc. The closes
    // counter can.
    EXPECT_EQ(d.closes, c.act == Act::CloseBox ? 1 : 0);
  }
}

TEST(QtHostInput, ButtonsListsAndEditsFeedTheModel) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog d(host, res::MainDialogTemplate());
  int exits = 0, disconnects = 0, selChanges = 0, focusNotes = 0, dblClicks = 0, comChanges = 0,
      infoChanges = 0;
  d.On(1006, win::BN_CLICKED, [&] { ++exits; });
  d.On(1017, win::BN_CLICKED, [&] { ++disconnects; });
  d.On(1004, win::LBN_SELCHANGE, [&] { ++selChanges; });
  d.On(1004, win::LBN_SETFOCUS, [&] { ++focusNotes; });
  // The handler changes the selection while Qt is still delivering the double click that selected
  // row 7. Index -1 addresses every line, so the model ends with nothing selected and the widget
  // has to follow.
  d.On(1004, win::LBN_DBLCLK, [&] {
    ++dblClicks;
    d.Item(1004).SetSel(-1, false);  // a handler that clears the selection
  });
  d.On(1014, win::EN_CHANGE, [&] { ++comChanges; });
  // Like the information boxes: whatever is typed is replaced by the rendered text.
  d.On(1000, win::EN_CHANGE, [&] {
    ++infoChanges;
    // Setting the text from inside its own EN_CHANGE handler must not raise another EN_CHANGE, or
    // the handler would call itself again and infoChanges would pass 1.
    d.Item(1000).SetWindowText("rendered\r\nline two");
  });
  d.init = [](ProbeDialog& d) {
    d.Item(1017).EnableWindow(false);
    for (int i = 0; i < 10; ++i) d.Item(1004).AddString("line " + std::to_string(i));
  };
  d.probe = [&](ProbeDialog& d) {
    QTest::mouseClick(W(host, d, 1006), Qt::LeftButton);
    QTest::mouseClick(W(host, d, 1017), Qt::LeftButton);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(disconnects, 0) << "a disabled button takes no click";
    EXPECT_FALSE(W(host, d, 1017)->isEnabled());

    auto* list = static_cast<QListWidget*>(W(host, d, 1004));
    // Item rectangles are in viewport coordinates and the viewport is what receives mouse events,
    // so the click is sent there and not to the list widget.
    auto click = [&](int row, Qt::KeyboardModifiers mods) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, mods,
                        list->visualItemRect(list->item(row)).center());
    };
    click(2, Qt::NoModifier);
    click(5, Qt::ShiftModifier);
    click(3, Qt::ControlModifier);
    win::Control& model = d.Item(1004);
    // The plain click selects {2}, Shift extends it to {2, 3, 4, 5}, and Ctrl takes 3 out again,
    // which leaves {2, 4, 5}. Each click sends one LBN_SELCHANGE.
    EXPECT_EQ(model.GetSelItems(), (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(selChanges, 3);
    EXPECT_EQ(focusNotes, 1) << "focus arrives once, by the first click";
    for (int i = 0; i < list->count(); ++i) {
      EXPECT_EQ(list->item(i)->isSelected(), model.GetSel(i) > 0) << i;
    }
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                       list->visualItemRect(list->item(7)).center());
    EXPECT_EQ(dblClicks, 1);
    EXPECT_TRUE(list->selectedItems().isEmpty()) << "the handler's change is shown";
    // Program changes to the lines are mirrored; a program focus move sends LBN_SETFOCUS once.
    model.DeleteString(0);
    // The count goes from ten to nine and back to ten, so it would look right even if neither
    // change had reached the widget. The text of row 0 shows that both did.
    model.InsertString(0, "first");
    EXPECT_EQ(list->count(), 10);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("first"));
    // Focus has to leave the list first, otherwise moving to it would be no change and would send
    // no LBN_SETFOCUS.
    d.GotoDlgCtrl(&d.Item(1001));
    d.GotoDlgCtrl(&model);
    EXPECT_EQ(focusNotes, 2);

    // A disabled edit takes neither clicks nor keys, so it is enabled before the mouse and
    // keyboard are used on it.
    d.Item(1014).EnableWindow(true);
    auto* com = static_cast<QLineEdit*>(W(host, d, 1014));
    QTest::mouseClick(com, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), com) << "a click gives an edit the focus";
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    EXPECT_EQ(d.Item(1014).GetWindowText(), "ab");
    // One EN_CHANGE for each typed character. The SetWindowText that follows brings the count to
    // 3, and mirroring that text into the widget must not add a fourth.
    EXPECT_EQ(comChanges, 2);
    d.Item(1014).SetWindowText(" COM 3");  // sends EN_CHANGE itself, once
    EXPECT_EQ(comChanges, 3);
    EXPECT_EQ(com->text(), QStringLiteral(" COM 3"));

    auto* info = static_cast<QPlainTextEdit*>(W(host, d, 1000));
    QTest::mouseClick(info->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), info);
    QTest::keyClicks(QApplication::focusWidget(), "x");
    EXPECT_EQ(infoChanges, 1) << "the handler's own text must not come back as typing";
    // The model keeps Windows line ends while QPlainTextEdit gives plain newlines. The host
    // converts for display, and the model's own text keeps its "\r\n".
    EXPECT_EQ(info->toPlainText(), QStringLiteral("rendered\nline two"));
    EXPECT_EQ(d.Item(1000).GetWindowText(), "rendered\r\nline two");
    d.EndDialog(win::IDCANCEL);
  };
  d.DoModal();
}

TEST(QtHostInput, RadioGroupsAndComboFollowTheModel) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog info(host, res::ProgramInfoDialogTemplate());
  info.init = [](ProbeDialog& d) {
    // Sets the opposite button of each pair first, so that every click below has something to
    // clear.
    d.Item(1021).SetCheck(1);
    d.Item(1023).SetCheck(1);
  };
  info.probe = [&](ProbeDialog& d) {
    auto* set = static_cast<QRadioButton*>(W(host, d, 1020));
    QTest::mouseClick(set, Qt::LeftButton);
    QTest::mouseClick(set, Qt::LeftButton);  // clicking a checked radio keeps it checked
    QTest::mouseClick(W(host, d, 1022), Qt::LeftButton);
    // 1020 and 1021 form one group, 1022 and 1023 another. Clicking 1022 clears 1023 but leaves
    // 1020 checked, which would fail if all four shared one group. Model and widget are compared
    // for each id.
    for (auto [id, checked] : {std::pair{1021, 0}, {1020, 1}, {1023, 0}, {1022, 1}}) {
      EXPECT_EQ(d.Item(id).GetCheck(), checked) << id;
      EXPECT_EQ(static_cast<QRadioButton*>(W(host, d, id))->isChecked(), checked == 1) << id;
    }
    d.EndDialog(win::IDOK);
  };
  info.DoModal();

  ProbeDialog connect(host, res::ConnectDialogTemplate());
  int choices = 0;
  connect.On(1248, win::CBN_SELCHANGE, [&] { ++choices; });
  connect.init = [](ProbeDialog& d) {
    for (const char* port : {" COM 1", " COM 2", " COM 3", " COM 4"}) d.Item(1248).AddString(port);
    // Selecting from the program sends no CBN_SELCHANGE, so choices is still 0 when the Down key
    // moves the index from 0 to 1.
    d.Item(1248).SetCurSel(0);
  };
  connect.probe = [&](ProbeDialog& d) {
    auto* combo = static_cast<QComboBox*>(W(host, d, 1248));
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentIndex(), 0);
    // From OK past Cancel and the ID list; the hidden list is no stop.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), combo);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(d.Item(1248).GetCurSel(), 1);
    EXPECT_EQ(choices, 1);
    d.Item(1248).SetCurSel(3);
    EXPECT_EQ(combo->currentIndex(), 3);
    // The combo box shows the new index, yet the count stays at the one choice made by key.
    EXPECT_EQ(choices, 1);
    d.EndDialog(win::IDOK);
  };
  connect.DoModal();
}

// Replies are gathered on the main window's timer while a sub-dialog or a message box is open.
TEST(QtHostTimers, MainWindowTimerFiresUnderModalDialogAndMessageBox) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog main(host, res::MainDialogTemplate());
  int ticks = 0;
  main.timer = [&](int id) {
    if (id == 20) ++ticks;
  };
  main.init = [](ProbeDialog& d) { d.SetTimer(20, 5); };
  main.probe = [&](ProbeDialog& d) {
    // Opened from within the main dialog's probe, so its run is nested inside the main one.
    ProbeDialog sub(host, res::DisconnectDialogTemplate());
    int ticksAtOpen = -1, ticksUnderSub = 0;
    sub.init = [&](ProbeDialog& s) {
      ticksAtOpen = ticks;
      s.SetTimer(101, 5);
    };
    sub.timer = [&](int id) {
      // The sub-dialog closes only after the main timer has gained three ticks: opened at 4, it
      // ends at 7 or later. If the main timer stood still, this handler would never end the run.
      if (id == 101 && ticks >= ticksAtOpen + 3) {
        ticksUnderSub = ticks - ticksAtOpen;
        sub.EndDialog(win::IDOK);
      }
    };
    EXPECT_EQ(sub.DoModal(), win::IDOK);
    EXPECT_GE(ticksUnderSub, 3);
    EXPECT_FALSE(host.TimerActive(sub, 101)) << "a dialog's timers end with its run";
    EXPECT_TRUE(host.TimerActive(d, 20));

    const int ticksBeforeBox = ticks;
    // MessageBox does not return until the box is answered, so a separate timer has to inspect and
    // answer it from the box's own event loop.
    QTimer poll;
    bool checked = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || ticks < ticksBeforeBox + 3) return;
      // Stopped before the click, so that no further tick can run the checks twice.
      poll.stop();
      EXPECT_EQ(box->windowTitle(), QStringLiteral("d700bk"));
      EXPECT_EQ(box->text(), QStringLiteral("Restore?\n\nsure"));
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      EXPECT_EQ(box->buttons().size(), 2);
      // Checked first because a missing default button and a missing Cancel button would both be
      // null and compare equal.
      ASSERT_NE(box->defaultButton(), nullptr);
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
      checked = true;
      box->button(QMessageBox::Cancel)->click();
    });
    poll.start(5);
    EXPECT_EQ(d.MessageBox("Restore?\n\nsure",
                           win::MB_OKCANCEL | win::MB_ICONQUESTION | win::MB_DEFBUTTON2),
              win::IDCANCEL);
    // Set only by the polling handler, so it proves that the box was really examined before it was
    // answered.
    EXPECT_TRUE(checked);
    d.EndDialog(win::IDCANCEL);
  };
  main.DoModal();
  EXPECT_FALSE(host.TimerActive(main, 20));
}

// A watched descriptor ticks its timer as soon as it is readable, long before the timer's own
// period; unwatched, it ticks no more.
TEST(QtHostTimers, AWatchedDescriptorTicksItsTimerWhenReadable) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog main(host, res::MainDialogTemplate());
  // An eventfd is readable while its counter is above zero. Non-blocking mode makes a read of an
  // empty counter fail at once instead of freezing the event loop.
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Reads and writes on an eventfd move a 64-bit value, hence the expected result of 8 bytes.
  uint64_t value = 1;
  int readableTicks = 0;
  main.init = [&](ProbeDialog& d) {
    // A minute is far longer than the test takes, so a tick of timer 20 has to come from the
    // descriptor.
    d.SetTimer(20, 60000);
    EXPECT_TRUE(host.WatchReadable(d, 20, fd));
    EXPECT_EQ(::write(fd, &value, sizeof value), 8);
  };
  main.timer = [&](int id) {
    if (id == 1) return main.EndDialog(win::IDOK);
    if (id != 20) return;
    ++readableTicks;
    // Reading sets the counter back to zero. If the tick had come without data, this read would
    // fail and not return 8.
    EXPECT_EQ(::read(fd, &value, sizeof value), 8);
    host.UnwatchReadable(main, 20);
    // Makes the descriptor readable again after the watch is gone. A watch still alive would tick
    // 20 during the 50 ms before timer 1 ends the run, and readableTicks would reach 2.
    EXPECT_EQ(::write(fd, &value, sizeof value), 8);
    main.SetTimer(1, 50);
  };
  main.DoModal();
  EXPECT_EQ(readableTicks, 1);
  ::close(fd);
}

// A tick handler that opens a modal run does not stop its own timer: the same timer goes on
// ticking (and re-entering the handler) inside that run, as the engine's timers must.
TEST(QtHostTimers, TimerKeepsTickingInsideAModalRunItsOwnHandlerOpened) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog main(host, res::MainDialogTemplate());
  int ticks = 0, nestedTicks = 0;
  bool opened = false;
  main.init = [](ProbeDialog& d) { d.SetTimer(61, 5); };
  main.timer = [&](int id) {
    if (id != 61) return;
    ++ticks;
    // Later entries come from inside the nested run. They only count and return, so no second
    // sub-dialog is opened.
    if (opened) {
      ++nestedTicks;
      return;
    }
    // Has to be set before DoModal, because this handler is entered again before that call
    // returns.
    opened = true;
    ProbeDialog sub(host, res::OverwriteDialogTemplate());
    sub.init = [](ProbeDialog& s) { s.SetTimer(1, 5); };
    sub.timer = [&](int) {
      if (nestedTicks >= 3) sub.EndDialog(win::IDOK);
    };
    sub.DoModal();
    // Reached only when the nested run is over, so the inner dialog ends before the outer one.
    main.EndDialog(win::IDCANCEL);
  };
  main.DoModal();
  EXPECT_GE(nestedTicks, 3);
}

// Restarting a timer starts its period afresh, also when its previous period ran out a moment ago
// and that tick is still on its way: the tick is dropped, not delivered early.
TEST(QtHostTimers, RestartDropsATickAlreadyDue) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog main(host, res::MainDialogTemplate());
  bool restarted = false;
  int ticksAfterRestart = 0, laterTicks = 0;
  // Both fall due together; 1 is handled first and restarts 2 for a long period.
  main.init = [](ProbeDialog& d) {
    d.SetTimer(1, 0);
    d.SetTimer(2, 0);
  };
  main.timer = [&](int id) {
    if (id == 1) {
      // Killed at once so that the restart happens a single time. Another tick of 1 would restart
      // 2 again and could hide a late tick.
      main.KillTimer(1);
      main.SetTimer(2, 600000);
      // Gives the event loop five more rounds in which a leftover tick of 2 would show up. The new
      // period of 2 is ten minutes, so it cannot run out by itself.
      main.SetTimer(3, 0);
      restarted = true;
    } else if (id == 2 && restarted) {
      ++ticksAfterRestart;
    } else if (id == 3 && ++laterTicks == 5) {
      main.EndDialog(win::IDCANCEL);
    }
  };
  main.DoModal();
  // Without this, a run in which timer 1 never fired would pass with zero ticks.
  EXPECT_TRUE(restarted);
  EXPECT_EQ(ticksAfterRestart, 0);
}

TEST(QtHostWindowMenu, ContextMenuShowsTheModelsItemsAndSendsTheCommand) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog d(host, res::MainDialogTemplate());
  d.init = [](ProbeDialog& d) {
    win::SystemMenu* menu = d.GetSystemMenu();
    menu->AppendSeparator();
    menu->AppendItem(0x0010, res::LoadString(101));
    // The higher position goes first, because deleting 2 first would shift the later items up and
    // make 4 mean a different one. Two items added and two removed leave the count as it began, at
    // 7.
    menu->DeleteByPosition(4);
    menu->DeleteByPosition(2);
  };
  QStringList shown;
  d.probe = [&](ProbeDialog& d) {
    QWidget* window = host.WidgetFor(d);
    // Queued before the event is sent, so that it can run from the event loop while the menu is
    // open.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      // Separators are recorded as empty strings so that they count towards the size.
      for (QAction* a : menu->actions()) shown << (a->isSeparator() ? QString() : a->text());
      menu->actions().last()->trigger();
      // Triggering an action from code does not close its menu, so the menu is closed explicitly.
      menu->close();
    });
    // The event carries the same point twice, in window and in screen coordinates, and the two
    // have to agree.
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(200, 5),
                            window->mapToGlobal(QPoint(200, 5)));
    QCoreApplication::sendEvent(window, &right);
    d.EndDialog(win::IDCANCEL);
  };
  d.DoModal();
  EXPECT_EQ(shown.size(), 7);
  EXPECT_EQ(shown.last(), QStringLiteral("&About D700BK..."));
  EXPECT_EQ(d.sysCommands, (std::vector<unsigned>{0x0010}));
}

TEST(QtHostServices, FileFilterConversion) {
  const struct {
    const char* in;
    QStringList out;
  } cases[] = {
      {"Back up File(*.kxb)|*.kxb|All Files (*.*)|*.*||",
       {"Back up File(*.kxb)", "All Files (*.*)"}},
      {"Both|*.kxb;*.kxd||", {"Both (*.kxb *.kxd)"}},
      {"Text(*.txt)|*.kxb||", {"Text(*.txt) (*.kxb)"}},
      {"", {}},
  };
  // The input is a chain of label and pattern pairs. A label that already names its pattern is
  // kept; otherwise the pattern is added in parentheses, with semicolons turned into spaces:
  // "Both" with "*.kxb;*.kxd" becomes "Both (*.kxb *.kxd)". A label naming a different pattern
  // still gets the real one added.
  for (const auto& c : cases) EXPECT_EQ(qt::QtHost::ConvertFilter(c.in), c.out) << c.in;
}

// The bytes of a chosen path must name the file on disk, whatever characters its name has.
TEST(QtHostServices, TheRealFileDialogReturnsThePathOfANonAsciiName) {
  guitest::App();
  guitest::Deadline deadline;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The two escaped bytes are one UTF-8 character. encodeName gives the folder in the bytes the
  // file system uses, so the whole string can be compared byte for byte with the answer.
  const std::string path = QFile::encodeName(dir.path()).toStdString() + "/M\xC3\xBCller.kxb";
  { std::ofstream(path) << "KXR-D700BUVER1.00\n"; }
  qt::QtHost host("d700bk");
  win::FileDialogRequest request;
  request.open = true;
  request.filter = "KXR-D700 BackUpData(*.kxb)|*.kxb|All Files (*.*)|*.*||";
  request.defaultExtension = "kxb";
  request.initialFileName = path;
  // Set up before AskFile, which holds this function until the dialog closes.
  QTimer::singleShot(100, [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // QFileDialog::accept is protected, so it is called by name through the meta-object system.
    QMetaObject::invokeMethod(dialog, "accept");
    // A name the dialog cannot find keeps it open: give up rather than wait.
    QTimer::singleShot(200, dialog, [dialog] { QMetaObject::invokeMethod(dialog, "reject"); });
  });
  const std::optional<win::FileDialogResult> chosen = host.AskFile(request);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->path, path);
  EXPECT_EQ(chosen->fileName, "M\xC3\xBCller.kxb");
  EXPECT_TRUE(std::filesystem::exists(chosen->path));
}

TEST(QtHostServices, HooksAnswerFileDialogsAndMessageBoxes) {
  guitest::App();
  qt::QtHost host("d700bk");
  win::FileDialogRequest seen;
  host.SetFileDialogHook([&](const win::FileDialogRequest& r) {
    // Copied so that the fields can be checked after the call has returned.
    seen = r;
    return std::optional<win::FileDialogResult>({"/tmp/a.kxb", "a.kxb"});
  });
  win::FileDialogRequest req;
  req.open = false;
  req.defaultExtension = "kxb";
  auto answer = host.AskFile(req);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->fileName, "a.kxb");
  EXPECT_FALSE(seen.open);
  EXPECT_EQ(seen.defaultExtension, "kxb");

  std::vector<std::string> texts;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) {
    texts.push_back(r.caption + ":" + r.text);
    return std::optional<int>(win::IDCANCEL);
  });
  // No owner dialog is given. The hook's value comes back as the answer, and the hook sees the
  // caption and text as they were passed.
  EXPECT_EQ(host.MessageBox(nullptr, "x", "cap", win::MB_OKCANCEL), win::IDCANCEL);
  EXPECT_EQ(texts, (std::vector<std::string>{"cap:x"}));
}

TEST(QtHostServices, WaitCursorIsShownOrNotNeverCounted) {
  guitest::App();
  qt::QtHost host("d700bk");
  host.SetWaitCursor(true);
  // Qt keeps override cursors on a stack, so two pushes would need two restores. The host must
  // push only once, because the single SetWaitCursor(false) below has to bring the normal cursor
  // back.
  host.SetWaitCursor(true);
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  host.SetWaitCursor(false);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(host.WaitCursorShown());
}

}  // namespace
