// The operations run without the main dialog: a plain window for their timers, a view that only
// remembers what it was told, and a test double that answers their questions. This is what a
// client other than the window (the command line) has to give them, and all it has to give.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "data/backup_file.h"
#include "link/engine.h"
#include "link/serial_port.h"
#include "ops/context.h"
#include "ops/download.h"
#include "ops/program_list.h"
#include "ops/restore.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/link_window.h"
#include "support/test_host.h"
#include "tests/ops/recording_view.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::RecordingView;
using testing_support::TestHost;

// Answers what a run asks, and remembers what it was asked.
class ScriptedAnswers : public ops::Questions {
 public:
  bool ConfirmBackUpAll() override { return Asked("back up all", goOn); }
  bool ConfirmRestore() override { return Asked("restore", goOn); }
  bool ConfirmDelete() override { return Asked("delete", deleteFree); }
  int AskOverwrite(int slot, const std::string& name) override {
    asked.push_back("overwrite " + std::to_string(slot) + " " + name.substr(0, name.find(' ')));
    if (overwrite.empty()) return ops::choice::kCancel;
    const int answer = overwrite.front();
    if (overwrite.size() > 1) overwrite.pop_front();
    return answer;
  }

  bool goOn = true;
  bool deleteFree = false;
  std::deque<int> overwrite;  // the answers in turn; the last one stays
  std::vector<std::string> asked;

 private:
  bool Asked(const std::string& what, bool answer) {
    asked.push_back(what);
    return answer;
  }
};

// The window the operations' timers belong to: ticks go to the engine, then to each operation.
class StepWindow : public testing_support::LinkWindow<sim::SimDevice> {
 public:
  using LinkWindow::LinkWindow;
  void OnTimer(int id) override {
    engine.OnTimer(id);
    for (const auto& step : steps) step(id);
  }
  std::vector<std::function<void(int)>> steps;
};

class WithoutDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Open(window);
    window.steps = {[this](int id) { list.OnTimer(id); }, [this](int id) { download.OnTimer(id); },
                    [this](int id) { restore.OnTimer(id); }};
    // The link, as the handshake leaves it, and the processor's list read.
    state.CurrentDeviceId = 1;
    state.device.panelLock.Assign(std::string(1, processor.model().panelLock));
    state.device.deviceInfo.Assign(processor.model().deviceInfo);
    ASSERT_EQ(window.engine.OpenLink("1"), 1);
    ASSERT_EQ(list.StartProgramListRead(), 1);
    RunUntilIdle();
    ASSERT_TRUE(seq.deviceSideRead);
    processor.ClearLog();
  }
  void TearDown() override { host.Close(window); }
  void RunUntilIdle() {
    host.RunUntil([this] { return host.Timers().empty() && !guard.Busy(); });
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const sim::FrameRecord& r : processor.log()) out.push_back(r.command);
    return out;
  }

  TestHost host;
  sim::Processor processor{sim::FullModel(1)};
  StepWindow window{host, [](int n) { return "/dev/sim" + std::to_string(n); }, 1, processor,
                    [this] { return host.NowMs(); }};
  ops::ProcessState state;
  ops::SequenceState seq;
  ops::SequenceGuard guard;
  RecordingView view{state};
  ScriptedAnswers answers;
  ops::Context ctx{window, view, state, seq, guard, window.port, window.engine, answers};
  ops::ProgramList list{ctx};
  ops::Download download{ctx};
  ops::Restore restore{ctx};
};

TEST_F(WithoutDialog, TheListReadFillsTheDeviceSideAndTheViewsLines) {
  ASSERT_EQ(view.deviceLines.size(), 51u);
  for (int i = 0; i < 51; ++i) {
    EXPECT_EQ(view.deviceLines[i], data::ProgramLineText(i, state.device.table[i])) << i;
  }
  EXPECT_TRUE(state.device.Used(2));
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(WithoutDialog, ABackUpAsksItsQuestionAndWritesWhatTheProcessorHolds) {
  answers.goOn = false;
  download.OnBackUpAll();
  EXPECT_TRUE(processor.log().empty()) << "declined: nothing asked of the processor";

  answers.goOn = true;
  download.OnBackUpAll();
  RunUntilIdle();
  EXPECT_EQ(answers.asked, (std::vector<std::string>{"back up all", "back up all"}));
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "pdatget"), 51);
  const std::string want = testing_support::BackupOf(processor.model());
  const auto diff =
      std::mismatch(want.begin(), want.end(), view.backupFile.begin(), view.backupFile.end());
  EXPECT_TRUE(view.backupFile == want)
      << "differs at " << (diff.first - want.begin()) << ": "
      << want.substr(diff.first - want.begin(), 40) << " / "
      << view.backupFile.substr(diff.second - view.backupFile.begin(), 40);
  EXPECT_TRUE(state.pc.loaded);
  EXPECT_TRUE(state.pc.Complete());
  EXPECT_EQ(view.progress.back(), "51/51");
  EXPECT_TRUE(host.Messages().empty()) << "no box: the question went to the answerer";
}

// A restore with each answer to the overwrite question, against a processor that protects slots
// 02 and 03: the answers decide which programs are written.
TEST_F(WithoutDialog, ARestoreGoesAsItsAnswersSay) {
  struct Case {
    const char* name;
    std::deque<int> answers;
    bool written2, written3;
    bool toTheEnd;
  };
  const Case cases[] = {
      {"overwrite all", {ops::choice::kOverwriteAll}, true, true, true},
      {"overwrite, then skip", {ops::choice::kOverwrite, ops::choice::kSkip}, true, false, true},
      {"skip", {ops::choice::kSkip}, false, false, true},
      {"cancel", {ops::choice::kCancel}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Model device = sim::FullModel(1);
    device.slots[2].overwriteAllowed = 0;
    device.slots[3].overwriteAllowed = 0;
    processor.model() = device;
    // What the PC side holds: the same slots under other names, every one unprotected.
    sim::Model pc = sim::FullModel(1);
    for (int i = 2; i <= 50; ++i) pc.slots[i].name = sim::Pad("PC " + std::to_string(i), 21);
    ASSERT_EQ(data::ReadBackupBytes(testing_support::BackupOf(pc), state.pc),
              data::BackupReadResult::Read);
    state.pc.loaded = true;
    // The device side as the list read left it.
    list.StartProgramListRead();
    RunUntilIdle();
    processor.ClearLog();
    answers.asked.clear();
    answers.overwrite = c.answers;
    // How the run ended still comes as the window's last box.
    if (c.toTheEnd) host.OnMessage(ops::kRestoringCompleted, win::IDOK);
    const std::size_t boxesBefore = host.Messages().size();

    restore.OnRestoreAll();
    RunUntilIdle();
    EXPECT_TRUE(host.ScriptDone());
    EXPECT_EQ(host.Messages().size() - boxesBefore, c.toTheEnd ? 1u : 0u)
        << "the notice and the overwrite questions went to the answerer";
    EXPECT_EQ(processor.model().slots[2].name == pc.slots[2].name, c.written2);
    EXPECT_EQ(processor.model().slots[3].name == pc.slots[3].name, c.written3);
    EXPECT_EQ(processor.model().slots[4].name == pc.slots[4].name, c.toTheEnd);
    const std::vector<std::string> commands = Commands();
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "devinfset") != commands.end(),
              c.toTheEnd);
    EXPECT_EQ(answers.asked.front(), "restore");
    EXPECT_EQ(answers.asked[1].substr(0, 11), "overwrite 2");
  }
}

}  // namespace
