// The headless host in real time: timers of every window run under a modal dialog while its answer
// waits for them, boxes and file dialogs are answered as the command decided, and a run that
// nothing can end says so instead of hanging. Timers here are 10-20 ms: the whole suite takes a
// fraction of a second.
#include "platform/headless/headless_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sched/scheduler.h"
#include "res/templates.h"

namespace {

using headless::HeadlessHost;

// A window that counts the ticks of its timer 7 and hands every tick to `onTick`.
class Ticker : public win::CDialog {
 public:
  Ticker(win::Host& host, const win::DialogTemplate& tmpl) : CDialog(host, tmpl) {}
  void OnTimer(int id) override {
    if (id != 7) return;
    ++ticks;
    if (onTick) onTick();
  }
  int ticks = 0;
  std::function<void()> onTick;
};

win::DialogTemplate Bare(int id) {
  win::DialogTemplate t;
  t.id = id;
  t.caption = "bare";
  return t;
}

TEST(HeadlessHost, AMainWindowsTimersRunUnderAModalDialogWhoseAnswerWaitsForThem) {
  HeadlessHost host;
  Ticker main(host, Bare(1));
  host.Open(main);
  main.SetTimer(7, 10);

  // The Disconnect dialog's OK, pressed once the main window has ticked three times: the answer
  // is offered every tick and says when it is done.
  int offered = 0;
  host.OnDialog(res::IDD_DISCONNECT, [&](win::CDialog& d) {
    ++offered;
    if (main.ticks < 3) return false;
    d.Item(win::IDOK).UserClick();
    return true;
  });
  Ticker modal(host, res::DisconnectDialogTemplate());
  EXPECT_EQ(modal.DoModal(), win::IDOK);
  EXPECT_GE(main.ticks, 3);
  EXPECT_GE(offered, 2);
  EXPECT_TRUE(host.AnyTimer()) << "the main window's timer outlives the modal run";

  // The modal dialog's own timers end with its run.
  main.KillTimer(7);
  host.OnDialog(res::IDD_DISCONNECT, [](win::CDialog& d) {
    d.SetTimer(7, 10);
    return true;
  });
  Ticker ending(host, res::DisconnectDialogTemplate());
  ending.onTick = [&ending] { ending.EndDialog(win::IDCANCEL); };
  EXPECT_EQ(ending.DoModal(), win::IDCANCEL);
  EXPECT_FALSE(host.AnyTimer());
  host.Close(main);
}

TEST(HeadlessHost, BoxesAreAnsweredByTheFirstMatchingRuleAndRecordedFileDialogsGetThePath) {
  HeadlessHost host;
  std::vector<std::string> sunk;
  host.SetMessageSink([&](const headless::MessageRecord& m) { sunk.push_back(m.text); });
  host.AnswerMessages("Dalete", win::IDOK);
  host.AnswerMessages("Dalete OK", win::IDCANCEL);  // later rules do not count
  host.AnswerMessages("Replace", win::IDCANCEL);
  Ticker owner(host, Bare(5));
  host.Open(owner);

  struct Case {
    std::string text;
    unsigned type;
    int answer;
    bool failure;
  };
  const Case cases[] = {
      {"Data is not used.\nThis data Dalete OK?", win::MB_OKCANCEL | win::MB_ICONQUESTION,
       win::IDOK, false},
      {"Replace existing KXR-D700 ProgramData ?", win::MB_OKCANCEL | win::MB_DEFBUTTON1,
       win::IDCANCEL, false},
      // A question nobody foresaw is not agreed to, whatever its default button.
      {"Anything else ?", win::MB_OKCANCEL | win::MB_ICONQUESTION, win::IDCANCEL, false},
      // OK alone: OK, also where a rule would say Cancel.
      {"Replace failed", win::MB_OK | win::MB_ICONWARNING, win::IDOK, true},
      {"Program store Err!", win::MB_OK | win::MB_ICONERROR, win::IDOK, true},
      {"Restoring Completed.", win::MB_OK | win::MB_ICONINFORMATION, win::IDOK, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(owner.MessageBox(c.text, c.type), c.answer) << c.text;
    const headless::MessageRecord& m = host.Messages().back();
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.answer, c.answer);
    EXPECT_EQ(m.IsFailure(), c.failure) << c.text;
    EXPECT_EQ(m.ownerTemplateId, 5);
  }
  EXPECT_EQ(sunk.size(), std::size(cases));

  win::FileDialogRequest save;
  save.open = false;
  save.defaultExtension = "kxb";
  EXPECT_FALSE(host.AskFile(save).has_value()) << "no path given: cancelled";
  host.SetFileAnswer("/tmp/night/backup");
  const auto answered = host.AskFile(save);
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->path, "/tmp/night/backup") << "the name stands as the user gave it";
  EXPECT_EQ(answered->fileName, "backup");
  EXPECT_EQ(host.FileDialogs().size(), 2u);
  host.Close(owner);
}

TEST(HeadlessHost, ARunThatNothingCanEndThrowsStuckAndLeavesNoWindowBehind) {
  HeadlessHost host;
  // A modal dialog without an answer and without timers: nobody can end it.
  Ticker lonely(host, res::DisconnectDialogTemplate());
  try {
    lonely.DoModal();
    ADD_FAILURE() << "the run returned";
  } catch (const headless::Stuck& stuck) {
    EXPECT_NE(std::string(stuck.what()).find("dialog 175"), std::string::npos) << stuck.what();
  }
  EXPECT_FALSE(host.IsOpen(lonely));

  // An answer that keeps waiting while timers run is stopped by the wait limit.
  host.SetWaitLimitMs(60);
  host.OnDialog(res::IDD_DISCONNECT, [](win::CDialog& d) {
    d.SetTimer(7, 10);
    return false;
  });
  Ticker waiting(host, res::DisconnectDialogTemplate());
  EXPECT_THROW(waiting.DoModal(), headless::Stuck);
  EXPECT_FALSE(host.AnyTimer());
  EXPECT_THROW(host.RunUntil([] { return false; }, "nothing"), headless::Stuck);

  // The engine's and the operations' timers belong to no window: the report names them too.
  enum class Step { Receive = 20 };
  sched::Steps<Step> steps(host, [](Step) {});
  steps.Start(Step::Receive, 10);
  try {
    host.RunUntil([] { return false; }, "a reply");
    ADD_FAILURE() << "the run returned";
  } catch (const headless::Stuck& stuck) {
    EXPECT_NE(std::string(stuck.what()).find("[steps:20 every 10 ms]"), std::string::npos)
        << stuck.what();
  }
}

}  // namespace
