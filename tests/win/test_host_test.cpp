/*
 * Checks the simulated desktop that dialogs run on in tests: its clock, timers, modal runs,
 * scripted answers, its records of what was shown and its report when a wait cannot finish. Time
 * is simulated and moves while something waits, be it RunFor, RunUntil, DoModal or MessageBox, so
 * the expected times are exact. Answers are scripted before the call that needs them, since a
 * modal call returns only once it is answered. Waits nest, and timers of the windows underneath go
 * on ticking; the shared log shows the resulting order.
 */
#include "support/test_host.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testing_support::Stuck;
using testing_support::TestHost;
using namespace win;

// OK comes first and is the default, so it gets the start-up focus that the stuck report names.
// Button 1001 has no meaning of its own and is free for a test to open another dialog with.
DialogTemplate MakeTemplate(int id, const std::string& caption) {
  DialogTemplate t;
  t.id = id;
  t.caption = caption;
  t.controls = {
      {IDOK, ControlKind::PushButton, "OK", 5, 5, 40, 14,
       WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
      {IDCANCEL, ControlKind::PushButton, "Cancel", 50, 5, 40, 14, WS_VISIBLE | WS_TABSTOP},
      {1001, ControlKind::PushButton, "Next", 95, 5, 40, 14, WS_VISIBLE | WS_TABSTOP},
  };
  return t;
}

// A dialog that writes every tick into a shared log as "<template>:<timer>@<time>", so one
// expectation shows the interleaving of several windows.
class Ticker : public CDialog {
 public:
  // Host and log are held by reference and must outlive the dialog, so the tests declare them
  // first. The caption is built from the template id, and the stuck reports are searched for it.
  Ticker(TestHost& host, int templateId, std::vector<std::string>& log)
      : CDialog(host, MakeTemplate(templateId, "Ticker " + std::to_string(templateId))),
        host_(host),
        log_(log) {}
  // Runs after the tick has been logged. A hook that waits can let further ticks in, and their
  // lines then follow the one that caused the wait.
  std::function<void(int)> onTick;
  // Runs inside OnInitDialog, so a test can start timers, or even end the dialog, before it has
  // finished opening.
  std::function<void()> onInit;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (onInit) onInit();
    return TRUE;
  }
  void OnTimer(int id) override {
    log_.push_back(std::to_string(Template().id) + ":" + std::to_string(id) + "@" +
                   std::to_string(host_.NowMs()));
    if (onTick) onTick(id);
  }

 private:
  TestHost& host_;
  std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

// Runs `body`, which must get stuck, and gives back the report; the test failure it records is
// intercepted so that this test itself passes.
std::string StuckReport(const std::function<void()>& body) {
  // The inner block limits how long failures are intercepted. The two checks at the end stand
  // outside it on purpose; within it their own failures would be swallowed as well. An exception
  // other than Stuck is not caught and reaches the calling test.
  std::string report;
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    try {
      body();
    } catch (const Stuck& e) {
      report = e.what();
    }
  }
  EXPECT_FALSE(report.empty()) << "the scenario did not get stuck";
  EXPECT_EQ(failures.size(), 1) << "getting stuck must fail the test even if the throw is caught";
  return report;
}

// The times add up to 120 + 60 + 500 = 680. Setting a running timer again starts a fresh period
// from now, so the tick that was due at 150 is dropped and the next comes at 120 + 50 = 170.
TEST(TestHostTimers, RestartPushesTheNextTickAndKillStopsIt) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);

  main.SetTimer(20, 50);
  host.RunFor(120);       // ticks at 50 and 100
  main.SetTimer(20, 50);  // restarted at 120: next at 170, not 150
  host.RunFor(60);
  main.KillTimer(20);
  host.RunFor(500);

  EXPECT_EQ(log, (Log{"102:20@50", "102:20@100", "102:20@170"}));
  EXPECT_EQ(host.NowMs(), 680);
  EXPECT_FALSE(host.HasTimer(main, 20));
}

// A watched descriptor ticks its timer as soon as it polls readable, and again while it does, until
// the watch ends; a descriptor closed under its watch and a window whose run ends tick no more.
TEST(TestHostTimers, AWatchedDescriptorTicksItsTimerWhileItIsReadable) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);
  // A write makes the descriptor readable, and one read of the eight bytes resets its counter to
  // zero. It is non-blocking so that a read of an empty counter could not hang the test.
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  uint64_t value = 1;
  int readableTicks = 0;
  // Each tick takes what waits after the third one: the descriptor then polls empty again.
  main.onTick = [&](int id) {
    // While the counter is left alone the descriptor stays readable and ticks again without time
    // passing. Reading at the third tick stops that; later ticks do not read, so what is written
    // afterwards stays there.
    if (id == 20 && ++readableTicks == 3) {
      ASSERT_EQ(::read(fd, &value, sizeof value), 8);
    }
  };

  main.SetTimer(20, 50);
  ASSERT_TRUE(main.host().WatchReadable(main, 20, fd));
  host.RunFor(30);
  EXPECT_EQ(log, Log{}) << "nothing to read: only the period ticks";
  // Written at 30, so three ticks follow at 30. The tick at 50 comes from the period, which the
  // extra ticks have not shifted.
  ASSERT_EQ(::write(fd, &value, sizeof value), 8);
  host.RunFor(30);
  EXPECT_EQ(log, (Log{"102:20@30", "102:20@30", "102:20@30", "102:20@50"}));

  log.clear();
  // The descriptor is readable again, but the watch is removed before the clock moves. A tick at
  // 60 would mean that the watch had survived.
  ASSERT_EQ(::write(fd, &value, sizeof value), 8);
  main.host().UnwatchReadable(main, 20);
  host.RunFor(60);
  EXPECT_EQ(log, (Log{"102:20@100"})) << "unwatched: the period alone";

  // Closed under its watch, the descriptor polls "invalid" forever: it must not tick.
  const int closed = ::eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
  // The counter starts at 1, so the descriptor is readable when the watch begins and becomes
  // invalid only through the close that follows.
  ASSERT_TRUE(main.host().WatchReadable(main, 20, closed));
  ::close(closed);
  log.clear();
  host.RunFor(60);
  EXPECT_EQ(log, (Log{"102:20@150"}));

  // `fd` still holds the unread write, so a watch left over after Close would tick at once. The
  // periodic timer has to go too, as it would otherwise be due at 200 and 250.
  ASSERT_TRUE(main.host().WatchReadable(main, 20, fd));
  host.Close(main);
  host.RunFor(100);
  EXPECT_EQ(log, (Log{"102:20@150"})) << "the window's watches end with its run";
  EXPECT_FALSE(main.host().WatchReadable(main, 20, fd)) << "a window that is not open";
  ::close(fd);
}

TEST(TestHostTimers, IdsBelongToTheirWindow) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log), store(host, 1046, log);
  host.Open(main);
  host.Open(store);

  // Both windows use the id 100. Killing it in one must leave the other's running, which the tick
  // at 180 shows.
  main.SetTimer(100, 60);
  store.SetTimer(100, 100);
  host.RunFor(130);
  store.KillTimer(100);
  host.RunFor(60);

  EXPECT_EQ(log, (Log{"102:100@60", "1046:100@100", "102:100@120", "102:100@180"}));
}

TEST(TestHostTimers, TimersDueTogetherFireInTheOrderTheyWereLastStarted) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);

  main.SetTimer(35, 60);
  main.SetTimer(20, 60);
  main.SetTimer(63, 60);
  host.RunFor(60);
  // All three are due at 120 now. The restart puts 35 behind 20 and 63, although it was first in
  // the round before; the timer's number plays no part.
  main.SetTimer(35, 60);  // now the latest: last at 120
  host.RunFor(60);

  EXPECT_EQ(log,
            (Log{"102:35@60", "102:20@60", "102:63@60", "102:20@120", "102:63@120", "102:35@120"}));
}

TEST(TestHostTimers, TheMainWindowTicksUnderAModalDialogAndUnderAMessageBox) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);
  main.SetTimer(20, 50);

  // A person takes 120 ms to press OK in the sub-dialog, then 100 ms to answer the box.
  host.OnDialog(174, [](CDialog& d) { d.Item(IDOK).UserClick(); }).After(120);
  host.OnMessage("Completed", IDOK).After(100);

  // The dialog opens at 0 and is answered at 120; the box then comes up at 120 and is answered at
  // 220. The main window's 50 ms timer keeps its rhythm across both waits.
  Ticker connect(host, 174, log);
  EXPECT_EQ(connect.DoModal(), IDOK);
  log.push_back("connect ended@" + std::to_string(host.NowMs()));
  EXPECT_EQ(main.MessageBox("all.kxb\n\n  Completed.", MB_OK | MB_ICONINFORMATION), IDOK);

  EXPECT_EQ(log, (Log{"102:20@50", "102:20@100", "connect ended@120", "102:20@150", "102:20@200"}));
  EXPECT_EQ(host.NowMs(), 220);
}

TEST(TestHostTimers, AHandlerThatWaitsSeesItsOwnTimerAgain) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);
  // Counts how many ticks are in progress. Only the outermost one opens the box; without this,
  // each tick arriving under the box would open another one.
  int depth = 0;
  main.onTick = [&](int) {
    if (depth++ == 0) main.MessageBox("Program upload Err!", MB_OK | MB_ICONWARNING);
    --depth;
  };
  main.SetTimer(112, 60);
  host.OnMessage("upload", IDOK).After(130);

  // Stops at 200, before the tick due at 240. By then the first handler has returned and `depth`
  // is back at 0, so that tick would open a second box with no answer scripted for it.
  host.RunFor(200);

  // The box came up at 60 and was answered at 190; the timer went on ticking under it.
  EXPECT_EQ(log, (Log{"102:112@60", "102:112@120", "102:112@180"}));
  EXPECT_EQ(host.LastMessage().answer, IDOK);
  EXPECT_EQ(host.Messages().size(), 1u);
}

TEST(TestHostModal, NestedDialogsEndInnermostFirstAndTheirTimersDieWithThem) {
  TestHost host;
  Log log;
  Ticker outer(host, 102, log), inner(host, 175, log);
  int innerResult = 0;
  // The inner dialog runs within the outer one's click handler, so the scripted click on 1001 has
  // not returned while the next script entry is already being played.
  outer.On(1001, BN_CLICKED, [&] { innerResult = inner.DoModal(); });
  inner.onInit = [&] { inner.SetTimer(101, 60); };

  host.OnDialog(
      102, [](CDialog& d) { d.Item(1001).UserClick(); }, "open Disconnect");
  // Escape comes at 100, between the inner timer's ticks at 60 and 120; the log holds the first of
  // them only. The two entries for 102 are used in turn: one opens the inner dialog, the other
  // ends the outer.
  host.OnDialog(175, [](CDialog& d) { d.UserPressEscape(); }).After(100);
  host.OnDialog(102, [](CDialog& d) { d.Item(IDOK).UserClick(); });

  EXPECT_EQ(outer.DoModal(), IDOK);

  EXPECT_EQ(innerResult, IDCANCEL);
  EXPECT_EQ(log, (Log{"175:101@60"}));
  EXPECT_FALSE(host.HasTimer(inner, 101));
  EXPECT_EQ(host.DialogsOpened(), (std::vector<int>{102, 175}));
  EXPECT_FALSE(outer.IsRunning());
  EXPECT_TRUE(host.ScriptDone());
}

TEST(TestHostModal, AnOpenedWindowThatEndsItselfIsTakenDown) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);
  main.SetTimer(20, 50);
  // Ends the window from within its own timer's handler, so the host has to take down a window
  // whose tick is still in progress.
  main.onTick = [&](int) { main.EndDialog(IDCANCEL); };

  host.RunUntil([&] { return main.HasEnded(); });

  EXPECT_FALSE(host.IsOpen(main));
  EXPECT_FALSE(host.HasTimer(main, 20));
  EXPECT_EQ(main.Result(), IDCANCEL);
}

TEST(TestHostModal, AnOpenedWindowThatEndsItselfWhileItStartsIsGoneWhenOpenReturns) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  // The timer is started before the window ends itself, so there is something to clean up. Left
  // behind, it would tick within the 200 ms that follow.
  main.onInit = [&] {
    main.SetTimer(20, 50);
    main.EndDialog(IDCANCEL);
  };

  host.Open(main);
  host.RunFor(200);

  EXPECT_FALSE(host.IsOpen(main));
  EXPECT_FALSE(host.HasTimer(main, 20));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(main.Result(), IDCANCEL);
}

TEST(TestHostMessages, RecordsWhatWasShownAndHowItWasAnswered) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);
  host.RunFor(1000);
  host.OnMessage("Dalete", IDCANCEL).After(40);
  host.OnAnyMessage(IDCANCEL);  // Esc on a box with OK alone answers OK

  // MB_DEFBUTTON2 makes the second of OK and Cancel the default, which the record gives as
  // IDCANCEL. Icon, buttons and default are recorded apart from each other, not as one flag word.
  const int first = main.MessageBox("Data is not used.\nThis data Dalete OK?",
                                    MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
  const int second = main.MessageBox("Restoring Completed.", MB_OK | MB_ICONINFORMATION);

  EXPECT_EQ(first, IDCANCEL);
  EXPECT_EQ(second, IDOK);
  ASSERT_EQ(host.Messages().size(), 2u);
  const testing_support::MessageRecord& m = host.Messages()[0];
  // No application name was set here, so this is the host's own default caption.
  EXPECT_EQ(m.caption, "d700bk");
  EXPECT_EQ(m.icon, MB_ICONQUESTION);
  EXPECT_EQ(m.buttons, MB_OKCANCEL);
  EXPECT_EQ(m.defaultButton, IDCANCEL);
  EXPECT_EQ(m.shownAtMs, 1000);
  EXPECT_EQ(m.ownerTemplateId, 102);
  // Shown as soon as the first box was answered: 1000 + 40 = 1040.
  EXPECT_EQ(host.Messages()[1].shownAtMs, 1040);
  EXPECT_EQ(host.Messages()[1].defaultButton, IDOK);
}

TEST(TestHostFiles, AnswersFromTheScriptAndAppliesTheDefaultExtension) {
  TestHost host;
  host.OnFileDialog("/tmp/backups/monday");
  host.OnFileDialog("/tmp/backups/old.kxb");
  host.OnFileDialogCancel();
  FileDialogRequest save;
  save.open = false;
  save.filter = "KXR-D700 Back Up File(*.kxb)|*.kxb||";
  save.defaultExtension = "kxb";

  // The three answers are used in the order they were scripted. The first has no extension and
  // gets ".kxb"; the second already has one and is left as it is; the third gives an empty result.
  const auto typed = host.AskFile(save);
  const auto chosen = host.AskFile(save);
  const auto cancelled = host.AskFile(save);

  ASSERT_TRUE(typed && chosen);
  EXPECT_EQ(typed->path, "/tmp/backups/monday.kxb");
  EXPECT_EQ(typed->fileName, "monday.kxb");
  EXPECT_EQ(chosen->path, "/tmp/backups/old.kxb");
  EXPECT_FALSE(cancelled);
  ASSERT_EQ(host.FileDialogs().size(), 3u);
  EXPECT_FALSE(host.FileDialogs()[0].request.open);
  // The record holds the completed path the caller received, not the text that was typed.
  EXPECT_EQ(host.FileDialogs()[0].answer, "/tmp/backups/monday.kxb");
  EXPECT_FALSE(host.FileDialogs()[2].answer);
}

TEST(TestHostCursor, RecordsChangesOnly) {
  TestHost host;
  host.SetWaitCursor(true);
  host.SetWaitCursor(true);
  host.RunFor(60);
  host.SetWaitCursor(false);
  host.SetWaitCursor(false);

  // Four calls make two changes, on at 0 and off at 60; repeating the present state adds no
  // record.
  ASSERT_EQ(host.WaitCursorChanges().size(), 2u);
  EXPECT_TRUE(host.WaitCursorChanges()[0].on);
  EXPECT_EQ(host.WaitCursorChanges()[1].atMs, 60);
  EXPECT_FALSE(host.WaitCursorShown());
}

TEST(TestHostStuck, AMessageNobodyAnswersWithNothingRunningIsReportedInFull) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);
  // This entry cannot match the box shown below, so it stays in the script and the report must
  // list it as still waiting.
  host.OnMessage("Dalete", IDOK);
  host.RunFor(250);

  // No timer is running and no answer fits, so time could not change anything. The host gives up
  // at 250, the moment the box is shown, without waiting for a limit.
  const std::string report = StuckReport(
      [&] { main.MessageBox("Cannot connect KXR-D700(ID=7)", MB_OK | MB_ICONWARNING); });

  EXPECT_NE(report.find("stuck at t=250 ms: nothing can move"), std::string::npos) << report;
  EXPECT_NE(report.find("dialog 102 \"Ticker 102\" (opened by the test), focus: push button 1 "
                        "\"OK\""),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("message box \"Cannot connect KXR-D700(ID=7)\" [OK; warning icon; "
                        "default OK; caption \"d700bk\"], waiting for an answer   <- top"),
            std::string::npos)
      << report;
  EXPECT_NE(
      report.find("1. OnMessage(\"Dalete\") -> OK (waiting for its window to come to the top)"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("t=250 ms message box \"Cannot connect"), std::string::npos) << report;
  // The failed wait is over: the box is gone and the host can go on.
  EXPECT_EQ(host.TopDialog(), &main);
}

TEST(TestHostStuck, AWaitPastItsLimitListsTheTimersStillRunning) {
  TestHost host;
  Log log;
  Ticker main(host, 102, log);
  host.Open(main);
  // The running timer keeps the clock moving, so the wait fails on its limit and not because
  // nothing can move. The tick due at 1000 has been taken by then, hence the next one at 1050.
  main.SetTimer(20, 50);
  host.OnDialog(
      174, [](CDialog& d) { d.UserPressEnter(); }, "confirm Connect");

  const std::string report =
      StuckReport([&] { host.RunUntil([] { return false; }, 1000, "the list read to end"); });

  EXPECT_NE(report.find("stuck at t=1000 ms: the wait reached its limit of 1000 ms"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("the list read to end, since t=0 ms, limit t=1000 ms"), std::string::npos)
      << report;
  EXPECT_NE(report.find("dialog 102 \"Ticker 102\" timer 20: every 50 ms, next at t=1050 ms"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("OnDialog(174) \"confirm Connect\""), std::string::npos) << report;
}

TEST(TestHostStuck, AModalRunHasADefaultLimit) {
  TestHost host;
  // DoModal has no limit parameter, so this setting is what bounds it. The timer started in onInit
  // keeps the run alive up to that limit.
  host.SetWaitLimitMs(5000);
  Log log;
  Ticker connect(host, 174, log);
  connect.onInit = [&] { connect.SetTimer(50, 60); };

  const std::string report = StuckReport([&] { connect.DoModal(); });

  EXPECT_NE(report.find("the modal run of dialog 174 \"Ticker 174\" to end"), std::string::npos)
      << report;
  EXPECT_NE(report.find("limit of 5000 ms"), std::string::npos) << report;
  // Leaving DoModal by an exception must clean up as a normal end does: the dialog no longer runs
  // and its timer is gone.
  EXPECT_FALSE(connect.IsRunning());
  EXPECT_FALSE(host.HasTimer(connect, 50));
}

}  // namespace
