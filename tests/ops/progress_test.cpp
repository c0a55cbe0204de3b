// The progress bar of the main dialog (1018) follows the runs' own cursors: it is checked on every
// tick of a watcher window of its own, so also while a message box or a file dialog is open, and
// it never shows more programs than the run has taken a reply for. It goes on every way out.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ops/download.h"
#include "ops/program_list.h"
#include "ops/restore.h"
#include "tests/ops/restore_fixture.h"

namespace {

using app::idc::Progress;
using testing_support::RestoreTest;

// A window of the test's own whose timer runs `check` every few milliseconds of virtual time,
// beside the main dialog's timers and inside every nested wait.
class Watcher : public win::CDialog {
 public:
  Watcher(win::Host& host, std::function<void()> check)
      : win::CDialog(host, Template()), check_(std::move(check)) {}
  static const win::DialogTemplate& Template() {
    static const win::DialogTemplate t = [] {
      win::DialogTemplate d;
      d.id = 9999;
      d.caption = "watcher";
      return d;
    }();
    return t;
  }
  void Start() { SetTimer(1, 5); }
  void Stop() { KillTimer(1); }
  void OnTimer(int) override { check_(); }

 private:
  std::function<void()> check_;
};

// Every slot in use and none protected: a restore asks no question.
sim::Model Open51() {
  sim::Model m = sim::FullModel(1);
  for (sim::Slot& slot : m.slots) slot.overwriteAllowed = 0xff;
  return m;
}

// What the watcher saw of the bar.
struct Seen {
  int maxPos = 0;
  int rangeAtMax = 0;
  std::string textAtMax;
  int64_t lastVisibleMs = -1;
  std::vector<std::string> tailTexts;  // texts other than "n / total", in order
  int ticks = 0;
};

class ProgressTest : public RestoreTest {
 protected:
  // The programs whose reply the run has taken, as the lists show them: the list read and a
  // restore fill list 1004 from empty, a download list 1010 (empty in these tests), one line per
  // reply taken.
  int Taken(int listId) { return Item(listId).GetCount(); }
  // Watches the bar while `run` starts a sequence, until it has ended and the main dialog's timers
  // are at rest; every tick checks that the bar shows no more than `taken()`.
  Seen Watch(const std::function<void()>& run, const std::function<int()>& taken) {
    Seen seen;
    win::Control& bar = Item(Progress);
    Watcher watcher(host, [&] {
      ++seen.ticks;
      if (!bar.IsWindowVisible()) return;
      seen.lastVisibleMs = host.NowMs();
      ASSERT_LE(bar.GetPos(), taken()) << "the bar ran ahead of the run at " << host.NowMs();
      ASSERT_LE(bar.GetPos(), bar.GetRangeMax());
      if (bar.GetPos() >= seen.maxPos) {
        seen.maxPos = bar.GetPos();
        seen.rangeAtMax = bar.GetRangeMax();
        seen.textAtMax = bar.GetWindowText();
      }
      const std::string text = bar.GetWindowText();
      if (text.find(" / ") == std::string::npos &&
          (seen.tailTexts.empty() || seen.tailTexts.back() != text)) {
        seen.tailTexts.push_back(text);
      }
    });
    host.Open(watcher);
    watcher.Start();
    run();
    host.RunUntil([&] {
      bool mainTimers = false;
      for (const testing_support::TimerInfo& t : host.Timers())
        mainTimers |= t.window == dialog.get();
      return !dialog->guard.Busy() && !mainTimers && host.ScriptDone();
    });
    watcher.Stop();
    host.Close(watcher);
    EXPECT_FALSE(bar.IsWindowVisible()) << "the bar stays after the run";
    EXPECT_GT(seen.ticks, 20);
    return seen;
  }
};

TEST_F(ProgressTest, ListReadBackUpAndRestoreCountTheirPrograms) {
  processor.model() = Open51();
  app::CBackupDlg& d = Open();
  win::Control& bar = Item(Progress);
  EXPECT_FALSE(bar.IsWindowVisible()) << "hidden while idle";

  // The list read of Connect.
  AnswerConnect(-1, 0);
  Seen read = Watch([&] { Item(app::idc::Connect).UserClick(); },
                    [&] { return Taken(app::idc::DeviceList); });
  EXPECT_EQ(read.maxPos, 51);
  EXPECT_EQ(read.rangeAtMax, 51);
  EXPECT_EQ(read.textAtMax, "51 / 51");

  // Back up (all): the bar still shows 51 / 51 while the save dialog is open.
  processor.ClearLog();
  const std::string path = dir + "/all.kxb";
  host.OnMessage(ops::kBackUpAllNotice, win::IDOK);
  host.OnFileDialog(path).After(100);
  host.OnMessage("Completed", win::IDOK).After(100);
  Seen backup = Watch([&] { Item(app::idc::BackUpAll).UserClick(); },
                      [&] { return Taken(app::idc::PcList); });
  EXPECT_EQ(backup.maxPos, 51);
  EXPECT_EQ(backup.textAtMax, "51 / 51");
  ASSERT_EQ(host.FileDialogs().size(), 1u);
  EXPECT_GE(backup.lastVisibleMs, host.FileDialogs()[0].atMs + 50) << "shown under the dialog";
  // The file is part of the run: 51 / 51 stays until "Completed" has been answered.
  EXPECT_GE(backup.lastVisibleMs, host.LastMessage().shownAtMs + 50);

  // Restore (all) of what was just saved: each program counts once the processor has said what
  // it now holds there; then the steps of the tail, by name.
  processor.ClearLog();
  host.OnMessage("It will take a few minutes", win::IDOK);
  host.OnMessage(ops::kRestoringCompleted, win::IDOK).After(100);
  Seen restore = Watch([&] { Item(app::idc::RestoreAll).UserClick(); },
                       [&] { return Taken(app::idc::DeviceList); });
  EXPECT_EQ(restore.maxPos, 51);
  EXPECT_EQ(restore.rangeAtMax, 51);
  EXPECT_EQ(restore.tailTexts, (std::vector<std::string>{"device information", "panel lock",
                                                         "recall", "current program"}));
  // The run has ended when it says so: no bar under "Restoring Completed.".
  EXPECT_LE(restore.lastVisibleMs, host.LastMessage().shownAtMs);
  EXPECT_EQ(d.sequenceRunning, 0);
}

// "> Save as *.kxd" downloads one program: 0 / 1, then 1 / 1. (Program 00, whose line an empty
// list 1010 takes.)
TEST_F(ProgressTest, SaveOneCountsOneProgram) {
  Open();
  AnswerConnect(-1, 0);
  PressConnect();
  processor.ClearLog();
  const std::string path = dir + "/one.kxd";
  host.OnFileDialog(path).After(100);
  host.OnMessage("Completed", win::IDOK);
  Seen one = Watch(
      [&] {
        Item(app::idc::DeviceList).UserClickLine(0);
        Item(app::idc::SaveProgramFile).UserClick();
      },
      [&] { return Taken(app::idc::PcList); });
  EXPECT_EQ(one.maxPos, 1);
  EXPECT_EQ(one.rangeAtMax, 1);
  EXPECT_EQ(one.textAtMax, "1 / 1");
}

// A processor that falls silent part way: the bar stops where the run stopped and is gone by the
// time the failure is reported.
struct SilentCase {
  const char* name;
  const char* command;  // the command left unanswered from `slot` on
  int slot;
  const char* message;
};

class SilentProgressTest : public ProgressTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentProgressTest, StopsWhereTheRunStoppedAndGoes) {
  const SilentCase& c = GetParam();
  processor.model() = Open51();
  const bool backup = std::string(c.command) == "pdatget";
  if (backup) {
    // An empty PC side, whose list counts the programs taken.
    Open();
    AnswerConnect(-1, 0);
    PressConnect();
  } else {
    OpenWith(testing_support::BackupOf(processor.model()));
  }
  processor.faults().silentSlot = c.slot;
  processor.faults().silentCommand = c.command;
  host.OnMessage(backup ? ops::kBackUpAllNotice : "It will take a few minutes", win::IDOK);
  host.OnMessage(c.message, win::IDOK).After(500);
  Seen seen = Watch([&] { Item(backup ? app::idc::BackUpAll : app::idc::RestoreAll).UserClick(); },
                    [&] { return Taken(backup ? app::idc::PcList : app::idc::DeviceList); });
  EXPECT_EQ(seen.maxPos, c.slot);
  EXPECT_EQ(seen.rangeAtMax, 51);
  const auto& messages = host.Messages();
  const auto failure = std::find_if(messages.begin(), messages.end(), [&](const auto& m) {
    return m.text.find(c.message) != std::string::npos;
  });
  ASSERT_NE(failure, messages.end());
  // Gone by the time the failure is shown, and it stays open 500 ms.
  EXPECT_LE(seen.lastVisibleMs, failure->shownAtMs) << "still shown under the failure";
}

const SilentCase kSilent[] = {
    {"BackUpSilentAtProgram20", "pdatget", 20, "Program download Err!"},
    // The write of 17 goes unanswered: 17 programs were done.
    {"RestoreSilentAtProgram17", "pdatset", 17, ops::kUploadErr},
};

INSTANTIATE_TEST_SUITE_P(Silent, SilentProgressTest, ::testing::ValuesIn(kSilent),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
