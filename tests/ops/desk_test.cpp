// The desk without any dialog or window: a desk on a line (ops::DeskLine) on a simulated
// processor, a test double that answers the questions, and one that records the events. This is
// all a client other than the main dialog (the command line) gives the operations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/backup_file.h"
#include "data/compare.h"
#include "ops/desk_line.h"
#include "ops/link_session.h"
#include "ops/restore.h"
#include "ops/restore_plan.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"
#include "tests/ops/restore_fixture.h"

namespace {

using ops::End;
using ops::ProgramEvent;
using Kind = ops::ProgramEvent::Kind;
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
  int AskDeleteProtected(int slot, const std::string&) override {
    asked.push_back("delete protected " + std::to_string(slot));
    return deleteProtected;
  }
  bool ConfirmReplaceSlot(int slot, const std::string& holds) override {
    slotHolds = holds;
    return Asked("replace " + std::to_string(slot), replace);
  }
  std::optional<FileChoice> FileToSave(FileKind) override {
    asked.push_back("file");
    if (file.empty()) return std::nullopt;
    return FileChoice{file, file.substr(file.rfind('/') + 1)};
  }
  bool ConfirmReplaceFile(const std::string&) override { return Asked("replace file", true); }

  bool goOn = true;
  bool deleteFree = false;
  bool replace = false;
  int deleteProtected = ops::choice::kOverwrite;
  std::deque<int> overwrite;  // the answers in turn; the last one stays
  std::string file;
  std::vector<std::string> asked;
  std::string slotHolds;  // what the last replace question said the slot holds

 private:
  bool Asked(const std::string& what, bool answer) {
    asked.push_back(what);
    return answer;
  }
};

class RecordedEvents : public ops::Events {
 public:
  void Ended(const ops::Outcome& outcome) override {
    outcomes.push_back(outcome);
    if (onEnded) onEnded(outcome);
  }
  void Program(const ProgramEvent& event) override { programs.push_back(event); }
  void SlotRead(const ops::SlotReading& reading) override { readings.push_back(reading); }
  // The programs that had an event of `kind`, in order.
  std::vector<int> Of(Kind kind) const {
    std::vector<int> out;
    for (const ProgramEvent& e : programs) {
      if (e.kind == kind) out.push_back(e.program);
    }
    return out;
  }
  std::vector<ops::Outcome> outcomes;
  std::vector<ProgramEvent> programs;
  std::vector<ops::SlotReading> readings;            // a store session's
  std::function<void(const ops::Outcome&)> onEnded;  // as the run tells its end
};

struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/d700-desk-test-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ops::Outcome connected = Run([](ops::Desk& d) { return d.Connect(1, 1); });
    ASSERT_EQ(connected.end, End::Done) << connected.text;
    processor.ClearLog();
  }

  // Starts a call and runs until it, and whatever it left running, is over; its outcome.
  ops::Outcome Run(const std::function<bool(ops::Desk&)>& call) {
    events.outcomes.clear();
    events.programs.clear();
    if (call(desk)) host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
    EXPECT_FALSE(events.outcomes.empty()) << "every call ends with an outcome";
    return events.outcomes.empty() ? ops::Outcome{} : events.outcomes.front();
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const sim::FrameRecord& r : processor.log()) out.push_back(r.command);
    return out;
  }
  int Count(const std::string& command) const {
    const std::vector<std::string> c = Commands();
    return static_cast<int>(std::count(c.begin(), c.end(), command));
  }
  // List 1010 of the window shows the PC side.
  void RenderPcLinesOfWindow() { ops::RenderPcLines(window.view); }
  // Puts `model` into the PC side as if a backup file of it had been opened.
  void OpenAsPcSide(const sim::Model& model) {
    ASSERT_EQ(data::ReadBackupBytes(testing_support::BackupOf(model), state.pc),
              data::BackupReadResult::Read);
    state.pc.loaded = true;
  }

  TestHost host;
  TempDir dir;
  sim::Processor processor{sim::FullModel(1)};
  sim::SimDevice device{processor, [this] { return host.NowMs(); }};
  ops::ProcessState state;
  ScriptedAnswers answers;
  RecordedEvents events;
  ops::DeskLine window{host,   [this](bool on) { host.SetWaitCursor(on); },
                       device, [](int n) { return "/dev/sim" + std::to_string(n); },
                       state,  answers,
                       events};
  ops::Desk& desk = window.desk;
};

TEST_F(DeskTest, ConnectReadsTheListAndAFailedOneSaysWhyWithoutABox) {
  ASSERT_EQ(window.view.deviceLines.size(), 51u);
  for (int i = 0; i < 51; ++i) {
    EXPECT_EQ(window.view.deviceLines[i], data::ProgramLineText(i, state.device.table[i])) << i;
  }
  EXPECT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Refused)
      << "connected already";

  EXPECT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
  EXPECT_EQ(Commands(), std::vector<std::string>{"bye"});
  EXPECT_EQ(state.CurrentDeviceId, 0);

  const ops::Outcome failed = Run([](ops::Desk& d) { return d.Connect(1, 7); });
  EXPECT_EQ(failed.end, End::Failed);
  EXPECT_EQ(failed.step, ops::Step::Connect);
  EXPECT_EQ(failed.text, "Cannot connect KXR-D700(ID=7)");
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_TRUE(host.Messages().empty()) << "no box: the outcome says it";
}

TEST_F(DeskTest, ABackUpAsksItsQuestionsAndWritesWhatTheProcessorHolds) {
  answers.goOn = false;
  EXPECT_EQ(Run([](ops::Desk& d) { return d.BackUpAll(); }).end, End::Cancelled);
  EXPECT_TRUE(processor.log().empty()) << "declined: nothing asked of the processor";

  answers.goOn = true;
  answers.file = dir.path + "/all.kxb";
  const ops::Outcome o = Run([](ops::Desk& d) { return d.BackUpAll(); });
  EXPECT_EQ(o.end, End::Done);
  EXPECT_EQ(o.path, answers.file);
  EXPECT_EQ(o.text, answers.file + "\n\n  Completed.");
  EXPECT_EQ(answers.asked, (std::vector<std::string>{"back up all", "back up all", "file"}));
  EXPECT_EQ(Count("pdatget"), 51);
  EXPECT_EQ(events.Of(Kind::Read).size(), 51u);
  EXPECT_TRUE(Content(answers.file) == testing_support::BackupOf(processor.model()));
  EXPECT_TRUE(state.pc.loaded && state.pc.Complete());
  EXPECT_TRUE(host.Messages().empty()) << "no box: the questions went to the answerer";
}

// Program 16 was in use when the list was read and is gone when its data is asked for: the
// back-up goes on and the file has no program 16, which the run tells. Any other refusal says
// nothing of the slot and stops the run, and a slot that was free at the list read is no news.
TEST_F(DeskTest, ABackUpTellsOfAProgramThatWentSinceTheListRead) {
  struct Row {
    int error;
    int slot;
    End end;
    std::vector<int> gone;
  };
  const Row rows[] = {
      {11, 16, End::Done, {16}},
      {16, 16, End::Done, {16}},
      {17, 16, End::Done, {16}},
      {13, 16, End::Failed, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    processor.faults().errorCommand = "pdatget";
    processor.faults().errorSlot = row.slot;
    processor.faults().errorNumber = row.error;
    answers.file = dir.path + "/all" + std::to_string(row.error) + ".kxb";
    const ops::Outcome o = Run([](ops::Desk& d) { return d.BackUpAll(); });
    EXPECT_EQ(o.end, row.end) << o.text;
    EXPECT_EQ(events.Of(Kind::GoneSinceListRead), row.gone);
  }
  // A slot the list read found free, answered the same way: nothing gone.
  state.device.table[20].notUsed = 255;
  processor.faults().errorSlot = 20;
  processor.faults().errorNumber = 11;
  answers.file = dir.path + "/free.kxb";
  EXPECT_EQ(Run([](ops::Desk& d) { return d.BackUpAll(); }).end, End::Done);
  EXPECT_TRUE(events.Of(Kind::GoneSinceListRead).empty());
}

// Line noise: one character more in the replies of a back-up. A reply with characters beyond it
// is read again and taken only when both reads agree, at the window's pace and at line speed; on
// a clean line every program is asked for once.
TEST_F(DeskTest, ABackUpReadsAgainAProgramWhoseReplyBroughtMoreAndTakesItOnlyWhenBothAgree) {
  host.SetMinimumTimerPeriodMs(1);
  struct Row {
    const char* what;
    int slot;  // -1: every program
    std::size_t at;
    int times;  // 0: every reply
    End end;
    std::vector<int> readTwice;
    int lateMs = 0;  // the noise comes this long after the reply (the window's pace only)
  };
  std::vector<int> all;
  for (int i = 0; i < data::kProgramCount; ++i) all.push_back(i);
  const Row rows[] = {
      {"a clean line", 16, 0, 0, End::Done, {}},
      {"one character after the reply, once", 16, 1030, 1, End::Done, {16}},
      {"one character after the reply, every time", 16, 1030, 0, End::Done, {16}},
      {"a processor that always sends one more", -1, 1030, 0, End::Done, all},
      {"one character inside the reply, once", 16, 500, 1, End::Failed, {16}},
      // Taken when it comes, before the next request goes out: at line speed that request is out
      // at once, and the character then spoils its reply instead.
      {"one character after the reply has been taken", 16, 1030, 1, End::Done, {16}, 130},
  };
  for (const devlink::Timing& timing : {devlink::kNormalTiming, devlink::kFastTiming}) {
    window.engine.SetTiming(timing);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (timing.stepPeriodMs == 1 ? ", fast" : ""));
      if (row.lateMs > 0 && timing.stepPeriodMs == 1) continue;
      processor.faults() = sim::Faults{};
      if (row.lateMs > 0) {
        processor.faults().chunkSize = 1030;
        processor.faults().chunkGapMs = row.lateMs;
      }
      if (row.readTwice.size() > 0 || row.end != End::Done) {
        processor.faults().noiseCommand = "pdatget";
        processor.faults().noiseSlot = row.slot;
        processor.faults().noiseAt = row.at;
        processor.faults().noiseTimes = row.times;
      }
      processor.ClearLog();
      std::filesystem::remove(dir.path + "/all.kxb");
      answers.file = dir.path + "/all.kxb";
      const ops::Outcome o = Run([](ops::Desk& d) { return d.BackUpAll(); });
      EXPECT_EQ(o.end, row.end) << o.text;
      EXPECT_EQ(events.Of(Kind::ReadTwice), row.readTwice);
      if (row.end == End::Done) {
        EXPECT_EQ(Count("pdatget"), 51 + static_cast<int>(row.readTwice.size()));
        EXPECT_TRUE(Content(answers.file) == testing_support::BackupOf(processor.model()))
            << "the file holds what the processor holds";
      } else {
        EXPECT_EQ(o.text, "Program download Err!\nProgramNo = 16");
        EXPECT_EQ(Count("pdatget"), 18) << "00 to 16, and 16 again";
        EXPECT_TRUE(Content(answers.file).empty()) << "no file";
      }
    }
  }
}

// The back-up a restore's snapshot makes, and the read of a verify, tell what their reads met on
// the line as a back-up does; what they read stays theirs.
TEST_F(DeskTest, ASnapshotAndAReadTellWhatTheirReadsMet) {
  processor.faults().errorCommand = "pdatget";
  processor.faults().errorSlot = 20;
  processor.faults().errorNumber = 11;
  processor.faults().noiseCommand = "pdatget";
  processor.faults().noiseSlot = 16;
  processor.faults().noiseAt = 1030;
  processor.faults().noiseTimes = 0;
  OpenAsPcSide(processor.model());
  answers.overwrite = {ops::choice::kOverwriteAll};
  const std::string snapshot = dir.path + "/snapshot.kxb";
  EXPECT_EQ(Run([&snapshot](ops::Desk& d) { return d.RestoreAll(snapshot); }).end, End::Done);
  EXPECT_EQ(events.Of(Kind::ReadTwice), std::vector<int>{16});
  EXPECT_EQ(events.Of(Kind::GoneSinceListRead), std::vector<int>{20});
  EXPECT_TRUE(events.Of(Kind::Read).empty()) << "the snapshot's reads are its own";

  EXPECT_EQ(Run([](ops::Desk& d) { return d.ReadAll(); }).end, End::Done);
  EXPECT_EQ(events.Of(Kind::ReadTwice), std::vector<int>{16});
}

// One program read into memory: a single pdatget, nothing asked, the PC side as it was; what the
// processor holds there (a program, changed or not, or none) is in Read() for the comparison.
TEST_F(DeskTest, AProgramReadIntoMemoryLeavesThePcSideAndComparesWithIt) {
  OpenAsPcSide(processor.model());
  const data::PcSide before = state.pc;
  processor.model().slots[7].name = sim::Pad("Renamed", sim::kNameLength);
  processor.model().slots[9].used = false;  // gone since the list read
  const struct {
    int program;
    std::vector<data::DifferenceKind> differences;
  } rows[] = {
      {5, {}},
      {7, {data::DifferenceKind::Name}},
      {9, {data::DifferenceKind::Used}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    processor.ClearLog();
    const ops::Outcome o = Run([&row](ops::Desk& d) { return d.ReadProgram(row.program); });
    EXPECT_EQ(o.end, End::Done) << o.text;
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(Commands(), std::vector<std::string>{"pdatget"});
    std::vector<data::DifferenceKind> kinds;
    for (const data::Difference& d : data::CompareProgram(desk.Read(), state.pc, row.program)) {
      kinds.push_back(d.kind);
    }
    EXPECT_EQ(kinds, row.differences);
    EXPECT_TRUE(data::CompareSides(state.pc, before).empty()) << "the PC side is left alone";
    EXPECT_TRUE(answers.asked.empty());
  }
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_TRUE(events.Of(Kind::Read).empty()) << "the read is the desk's own";
}

// A read into memory never lends out the PC side: at no step of the run does the PC side, or the
// list that shows it, hold anything of what is being read, and what was read is in Read() alone.
TEST_F(DeskTest, AReadIntoMemoryLeavesThePcSideAloneAtEveryStep) {
  OpenAsPcSide(sim::DemoModel(1));
  RenderPcLinesOfWindow();
  const data::PcSide before = state.pc;
  const std::vector<std::string> linesBefore = window.view.pcLines;
  processor.model().slots[30].name = sim::Pad("Changed at the desk", sim::kNameLength);
  data::PcSide processorSide;
  ASSERT_EQ(data::ReadBackupBytes(testing_support::BackupOf(processor.model()), processorSide),
            data::BackupReadResult::Read);
  const std::string snapshot = dir.path + "/snapshot.kxb";
  const struct {
    const char* name;
    std::function<bool(ops::Desk&)> call;
    int program;  // -1: all of them
  } rows[] = {
      {"snapshot", [&snapshot](ops::Desk& d) { return d.Snapshot(snapshot); }, -1},
      {"read all", [](ops::Desk& d) { return d.ReadAll(); }, -1},
      {"read 30", [](ops::Desk& d) { return d.ReadProgram(30); }, 30},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int steps = 0, touched = 0;
    events.outcomes.clear();
    ASSERT_TRUE(row.call(desk));
    host.RunUntil([&] {
      ++steps;
      if (!data::CompareSides(state.pc, before).empty() || window.view.pcLines != linesBefore ||
          state.pc.loaded != before.loaded || state.pc.completeness != before.completeness) {
        ++touched;
      }
      return !desk.Busy() && host.Timers().empty();
    });
    ASSERT_EQ(events.outcomes.size(), 1u);
    EXPECT_EQ(events.outcomes[0].end, End::Done) << events.outcomes[0].text;
    EXPECT_GT(steps, 1);
    EXPECT_EQ(touched, 0) << "the PC side held what was being read";
    if (row.program < 0) {
      EXPECT_TRUE(data::CompareSides(desk.Read(), processorSide).empty());
    } else {
      EXPECT_TRUE(data::CompareProgram(desk.Read(), processorSide, row.program).empty());
      EXPECT_FALSE(data::CompareProgram(state.pc, processorSide, row.program).empty())
          << "the slot read differs from the PC side's, or the case shows nothing";
      for (const data::Difference& d : data::CompareSides(desk.Read(), state.pc)) {
        EXPECT_EQ(d.slot, row.program) << "the other slots are the PC side's";
      }
    }
  }
  EXPECT_TRUE(Content(snapshot) == testing_support::BackupOf(processor.model()));
  EXPECT_EQ(state.LastBackupPath, "") << "a snapshot is not the PC side's file";
}

TEST_F(DeskTest, AStoppedBackUpEndsAfterTheExchangeInFlightAndWritesNoFile) {
  answers.file = dir.path + "/all.kxb";
  events.outcomes.clear();
  ASSERT_TRUE(desk.BackUpAll());
  host.RunUntil([this] { return Count("pdatget") == 5; });
  desk.Stop();
  host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
  EXPECT_EQ(Count("pdatget"), 5) << "no command after the stop";
  EXPECT_EQ(events.Of(Kind::Read), (std::vector<int>{0, 1, 2, 3, 4}))
      << "the reply in flight was taken";
  ASSERT_EQ(events.outcomes.size(), 1u);
  EXPECT_EQ(events.outcomes[0].end, End::Cancelled);
  EXPECT_FALSE(state.pc.Complete());
  EXPECT_EQ(Content(answers.file), "") << "no file";
  // The link is still there for the goodbye.
  EXPECT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
  EXPECT_EQ(Commands().back(), "bye");
}

// A stop that comes as a run tells its end (a signal while the last reply is taken) finds nothing
// more to stop: the next run goes to its end.
TEST_F(DeskTest, AStopAskedForAsARunEndsIsNoStopOfTheNext) {
  answers.file = dir.path + "/vocal.kxd";
  bool stoppedWhileBusy = false;
  events.onEnded = [this, &stoppedWhileBusy](const ops::Outcome&) {
    stoppedWhileBusy = desk.Busy();
    desk.Stop();
  };
  ASSERT_EQ(Run([](ops::Desk& d) { return d.SaveProgram(5); }).end, End::Done);
  ASSERT_TRUE(stoppedWhileBusy) << "the stop came while the run still held the desk";
  events.onEnded = nullptr;

  answers.file = dir.path + "/all.kxb";
  processor.ClearLog();
  const ops::Outcome o = Run([](ops::Desk& d) { return d.BackUpAll(); });
  EXPECT_EQ(o.end, End::Done) << "a stop asked for after the last run stopped the next one";
  EXPECT_EQ(Count("pdatget"), 51);
  EXPECT_TRUE(Content(answers.file) == testing_support::BackupOf(processor.model()));
}

// A restore with each answer, against a processor that protects slots 02 and 03 and holds a
// protected program 05 that the PC side does not have.
TEST_F(DeskTest, ARestoreGoesAsItsAnswersSayAndTellsWhatItDid) {
  struct Case {
    const char* name;
    std::deque<int> overwrite;
    bool deleteFree;
    int deleteProtected;
    std::vector<int> written, skipped, deleted, kept;
    End end;
  };
  namespace c = ops::choice;
  std::vector<int> rest;  // 04 and 06 to 50: written in every run that gets past 03
  for (int i = 4; i <= 50; ++i) {
    if (i != 5) rest.push_back(i);
  }
  // The current program 00 comes first, then the ones named, then the rest.
  auto with = [&rest](std::vector<int> first) {
    first.insert(first.begin(), 0);
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const Case cases[] = {
      {"overwrite all, delete",
       {c::kOverwriteAll},
       true,
       c::kOverwrite,
       with({2, 3}),
       {},
       {5},
       {},
       End::Done},
      {"overwrite then skip, keep",
       {c::kOverwrite, c::kSkip},
       false,
       c::kOverwrite,
       with({2}),
       {3},
       {},
       {5},
       End::Done},
      {"skip, delete but not what is protected",
       {c::kSkip},
       true,
       c::kSkip,
       with({}),
       {2, 3, 5},
       {},
       {},
       End::Done},
      {"stop at a protected delete",
       {c::kOverwriteAll},
       true,
       c::kCancel,
       {0, 2, 3, 4},
       {},
       {},
       {},
       End::Cancelled},
      {"cancel", {c::kCancel}, false, c::kOverwrite, {0}, {}, {}, {}, End::Cancelled},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sim::Model device = sim::FullModel(1);
    for (sim::Slot& slot : device.slots) slot.overwriteAllowed = 0xff;
    device.slots[2].overwriteAllowed = 0;
    device.slots[3].overwriteAllowed = 0;
    device.slots[5].overwriteAllowed = 0;
    processor.model() = device;
    // The PC side: the same slots under other names, every one unprotected, and no 05.
    sim::Model pc = sim::FullModel(1);
    for (int i = 2; i <= 50; ++i) pc.slots[i].name = sim::Pad("PC " + std::to_string(i), 21);
    pc.slots[5].used = false;
    OpenAsPcSide(pc);
    // The device side as the list read leaves it.
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
    processor.ClearLog();
    answers.asked.clear();
    answers.overwrite = k.overwrite;
    answers.deleteFree = k.deleteFree;
    answers.deleteProtected = k.deleteProtected;

    // The preview of the command line, for the rows that give one answer to every protected
    // program, must say what the run then does.
    const bool oneAnswer = k.overwrite.size() == 1 &&
                           (k.overwrite.front() == c::kOverwriteAll
                                ? k.deleteProtected == c::kOverwrite
                                : k.deleteProtected == k.overwrite.front() || !k.deleteFree);
    std::vector<ops::PlannedProgram> plan;
    if (oneAnswer) {
      plan = ops::PlanRestore(state.pc, state.device, k.deleteFree, k.overwrite.front());
    }

    const ops::Outcome o = Run([](ops::Desk& d) { return d.RestoreAll(); });
    if (oneAnswer) {
      using A = ops::PlannedProgram::Action;
      std::vector<int> written, skipped, deleted, kept;
      for (const ops::PlannedProgram& p : plan) {
        if (p.action == A::Write || p.action == A::UnprotectWrite) written.push_back(p.program);
        if (p.action == A::Skip) skipped.push_back(p.program);
        if (p.action == A::Delete || p.action == A::UnprotectDelete) deleted.push_back(p.program);
        if (p.action == A::Keep) kept.push_back(p.program);
      }
      EXPECT_EQ(written, events.Of(Kind::Written)) << "the plan";
      EXPECT_EQ(skipped, events.Of(Kind::Skipped)) << "the plan";
      EXPECT_EQ(deleted, events.Of(Kind::Deleted)) << "the plan";
      EXPECT_EQ(kept, events.Of(Kind::Kept)) << "the plan";
      EXPECT_EQ(!plan.empty() && plan.back().action == A::Stop, o.end == End::Cancelled);
    }
    EXPECT_EQ(o.end, k.end) << o.text;
    EXPECT_EQ(o.text, k.end == End::Done ? ops::kRestoringCompleted : "");
    EXPECT_EQ(events.Of(Kind::Written), k.written);
    EXPECT_EQ(events.Of(Kind::Skipped), k.skipped);
    EXPECT_EQ(events.Of(Kind::Deleted), k.deleted);
    EXPECT_EQ(events.Of(Kind::Kept), k.kept);
    for (int p : k.written) EXPECT_EQ(processor.model().slots[p].name, pc.slots[p].name) << p;
    EXPECT_EQ(processor.model().slots[5].used, k.deleted.empty());
    EXPECT_EQ(Count("devinfset"), k.end == End::Done ? 1 : 0);
    EXPECT_EQ(answers.asked.front(), "restore");
    EXPECT_TRUE(host.Messages().empty()) << "every question went to the answerer";
  }
}

// A stop that lands while the run has a protection lifted, or is lifting it, for a write (02) or a
// delete (05, which the PC side lacks): nothing more is changed, the protection goes back on and
// the outcome says so; then the goodbye is still said.
TEST_F(DeskTest, AStopWhileAProtectionIsLiftedPutsItBackBeforeTheRunEnds) {
  struct Case {
    const char* name;
    int program;
    bool duringTheLift;  // else once the lift was answered, before the write or delete
    bool putBackAnswered;
  };
  const Case cases[] = {
      {"during the lift for a write", 2, true, true},
      {"between the lift and its write", 2, false, true},
      {"during the lift for a delete", 5, true, true},
      {"between the lift and its delete", 5, false, true},
      {"the put-back not answered", 2, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sim::Model device = sim::FullModel(1);
    for (sim::Slot& slot : device.slots) slot.overwriteAllowed = 0xff;
    device.slots[2].overwriteAllowed = 0;
    device.slots[5].overwriteAllowed = 0;
    processor.model() = device;
    processor.faults() = {};
    sim::Model pc = sim::FullModel(1);
    for (int i = 2; i <= 50; ++i) pc.slots[i].name = sim::Pad("PC " + std::to_string(i), 21);
    pc.slots[5].used = false;
    // Only 05 has something to do: 02 is the same on both sides but for the name.
    OpenAsPcSide(pc);
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
    processor.ClearLog();
    answers.overwrite = {ops::choice::kOverwriteAll};
    answers.deleteFree = true;
    answers.deleteProtected = ops::choice::kOverwrite;
    events.outcomes.clear();
    events.programs.clear();

    ASSERT_TRUE(desk.RestoreAll());
    const int p = k.program;
    auto lifting = [this, p] {
      return !processor.log().empty() && processor.log().back().command == "pprt" &&
             processor.log().back().slot == p;
    };
    auto lifted = [this, p] {
      for (const ProgramEvent& e : events.programs) {
        if (e.kind == Kind::ProtectionLifted && e.program == p) return true;
      }
      return false;
    };
    host.RunUntil([&] { return k.duringTheLift ? lifting() : lifted(); });
    if (k.duringTheLift) {
      ASSERT_FALSE(lifted()) << "the lift's reply is still on its way";
    }
    if (!k.putBackAnswered) processor.faults().silentCommand = "pprt";
    desk.Stop();
    host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });

    std::vector<std::string> after;
    bool seen = false;
    for (const sim::FrameRecord& r : processor.log()) {
      if (seen) {
        // The letter after the program number: E lifts, D puts back.
        after.push_back(r.command + (r.frame.size() > 7 ? " " + r.frame.substr(7, 1) : ""));
      }
      if (r.command == "pprt" && r.slot == p) seen = true;
    }
    EXPECT_EQ(after, std::vector<std::string>{"pprt D"}) << "the put-back, and nothing else";
    EXPECT_TRUE(processor.model().slots[p].used) << "not deleted";
    EXPECT_EQ(processor.model().slots[p].name, device.slots[p].name) << "not written";
    ASSERT_EQ(events.outcomes.size(), 1u);
    const ops::Outcome& o = events.outcomes[0];
    EXPECT_EQ(o.end, End::Cancelled);
    EXPECT_EQ(o.program, p);
    if (k.putBackAnswered) {
      EXPECT_TRUE(processor.model().slots[p].IsProtected()) << "as it was found";
      EXPECT_EQ(o.text, ops::FormatNumber(ops::kStopPutBack, p));
      EXPECT_EQ(events.Of(Kind::ProtectionBack), std::vector<int>{p});
    } else {
      EXPECT_EQ(o.text, ops::FormatNumber(ops::kStopNotPutBack, p));
      EXPECT_EQ(o.box & ops::box::kIconMask, ops::box::kWarning);
      EXPECT_EQ(events.Of(Kind::ProtectionNotBack), std::vector<int>{p});
    }
    // The goodbye is still said.
    processor.faults() = {};
    EXPECT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
    EXPECT_EQ(Commands().back(), "bye");
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
  }
}

// A stop in the restore's tail: the exchange on the line ends, nothing more is sent, and what was
// not restored is known.
TEST_F(DeskTest, AStopInTheRestoresTailSendsNothingMore) {
  for (sim::Slot& slot : processor.model().slots) slot.overwriteAllowed = 0xff;
  OpenAsPcSide(sim::FullModel(1));
  ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
  ASSERT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
  processor.ClearLog();
  events.outcomes.clear();
  ASSERT_TRUE(desk.RestoreAll());
  host.RunUntil([this] { return Count("devinfset") == 1; });
  desk.Stop();
  host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
  EXPECT_EQ(Commands().back(), "devinfset") << "no panel lock, recall or current data after it";
  ASSERT_EQ(events.outcomes.size(), 1u);
  EXPECT_EQ(events.outcomes[0].end, End::Cancelled);
  const ops::Unrestored left = desk.restore.NotRestored();
  EXPECT_EQ(left.fromProgram, -1);
  EXPECT_FALSE(left.deviceInfo) << "its reply was taken";
  EXPECT_TRUE(left.panelLock);
  EXPECT_TRUE(left.currentProgram);
}

// A stop while the processor has not begun to answer ends the exchange in flight at once, not
// after that command's wait: the run ends Cancelled with what was done, a protection the run
// lifted or was lifting goes back on, and the goodbye is still said.
TEST_F(DeskTest, AStopEndsTheExchangeInFlightAtOnce) {
  struct Case {
    const char* name;
    bool restore;         // else a back-up
    std::string command;  // the command the processor leaves unanswered
    int slot;
    std::vector<std::string> after;  // what is sent after it, up to the end of the run
  };
  const Case cases[] = {
      {"a back-up's read", false, "pdatget", 5, {}},
      {"a protection lift", true, "pprt", 2, {"pprt D"}},
      {"a write after a lift", true, "pdatset", 2, {"pprt D"}},
      {"a write of an unprotected program", true, "pdatset", 4, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sim::Model device = sim::FullModel(1);
    for (sim::Slot& slot : device.slots) slot.overwriteAllowed = 0xff;
    device.slots[2].overwriteAllowed = 0;
    processor.model() = device;
    processor.faults() = {};
    sim::Model pc = sim::FullModel(1);
    for (int i = 2; i <= 50; ++i) pc.slots[i].name = sim::Pad("PC " + std::to_string(i), 21);
    OpenAsPcSide(pc);
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
    processor.ClearLog();
    answers.overwrite = {ops::choice::kOverwriteAll};
    answers.file = dir.path + "/stopped.kxb";
    answers.asked.clear();
    events.outcomes.clear();
    events.programs.clear();
    processor.faults().silentCommand = k.command;
    processor.faults().silentSlot = k.slot;

    ASSERT_TRUE(k.restore ? desk.RestoreAll() : desk.BackUpAll());
    auto asked = [this, &k] {
      return !processor.log().empty() && processor.log().back().command == k.command &&
             processor.log().back().slot == k.slot;
    };
    host.RunUntil(asked);
    host.RunFor(200);  // well into the silence
    ASSERT_TRUE(desk.ctx.engine.Exchanging());
    const std::size_t sent = processor.log().size();
    // The put-back is answered: only the command stopped in flight was left unanswered.
    processor.faults() = {};
    const int64_t stoppedAt = host.NowMs();
    desk.Stop();
    host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
    EXPECT_LT(host.NowMs() - stoppedAt, 500) << "the command's wait is 5 s";

    std::vector<std::string> after;
    for (std::size_t i = sent; i < processor.log().size(); ++i) {
      const sim::FrameRecord& r = processor.log()[i];
      after.push_back(r.command + (r.command == "pprt" ? " " + r.frame.substr(7, 1) : ""));
    }
    EXPECT_EQ(after, k.after);
    ASSERT_EQ(events.outcomes.size(), 1u);
    const ops::Outcome& o = events.outcomes[0];
    EXPECT_EQ(o.end, End::Cancelled);
    EXPECT_EQ(o.program, k.slot);
    EXPECT_TRUE(processor.model().slots[2].IsProtected()) << "as it was found";
    if (k.restore) {
      if (!k.after.empty()) {
        EXPECT_EQ(o.text, ops::FormatNumber(ops::kStopPutBack, k.slot));
      }
    } else {
      EXPECT_FALSE(std::filesystem::exists(answers.file)) << "no file";
      EXPECT_EQ(std::count(answers.asked.begin(), answers.asked.end(), "file"), 0);
      EXPECT_EQ(events.Of(Kind::Read), (std::vector<int>{0, 1, 2, 3, 4}));
    }
    EXPECT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
    EXPECT_EQ(Commands().back(), "bye");
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
  }
}

// The reply to a write whose exchange a stop ended may still come, late, while the protection is
// put back: it is not the put-back's reply, which is judged by its own.
TEST_F(DeskTest, ALateReplyToAStoppedExchangeIsNotTakenForTheNextOne) {
  for (sim::Slot& slot : processor.model().slots) slot.overwriteAllowed = 0xff;
  processor.model().slots[2].overwriteAllowed = 0;
  sim::Model pc = sim::FullModel(1);
  pc.slots[2].name = sim::Pad("PC 2", 21);
  OpenAsPcSide(pc);
  ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
  ASSERT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
  processor.ClearLog();
  answers.overwrite = {ops::choice::kOverwriteAll};
  processor.faults().slowCommand = "pdatset";
  processor.faults().slowSlot = 2;
  processor.faults().slowMs = 400;
  events.outcomes.clear();
  events.programs.clear();
  ASSERT_TRUE(desk.RestoreAll());
  host.RunUntil([this] {
    return !processor.log().empty() && processor.log().back().command == "pdatset" &&
           processor.log().back().slot == 2;
  });
  host.RunFor(100);
  desk.Stop();
  host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
  EXPECT_EQ(Commands().back(), "pprt");
  ASSERT_EQ(events.outcomes.size(), 1u);
  EXPECT_EQ(events.outcomes[0].end, End::Cancelled);
  EXPECT_EQ(events.outcomes[0].text, ops::FormatNumber(ops::kStopPutBack, 2))
      << "the write's late reply was taken for the put-back's";
  EXPECT_EQ(events.Of(Kind::ProtectionBack), std::vector<int>{2});
  EXPECT_TRUE(processor.model().slots[2].IsProtected());
  EXPECT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
}

// A stop that lands as the last program's reply is being taken: the file is the next step, and a
// stopped back-up writes none and asks for none.
TEST_F(DeskTest, ABackUpStoppedAsItsLastReplyIsTakenWritesNoFileAndAsksForNone) {
  answers.file = dir.path + "/all.kxb";
  answers.asked.clear();
  events.outcomes.clear();
  ASSERT_TRUE(desk.BackUpAll());
  host.RunUntil([this] { return Count("pdatget") == 51 && desk.ctx.engine.ReplyBegun(); });
  desk.Stop();
  host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
  EXPECT_EQ(events.Of(Kind::Read).size(), 51u) << "the reply under way was taken";
  ASSERT_EQ(events.outcomes.size(), 1u);
  EXPECT_EQ(events.outcomes[0].end, End::Cancelled);
  EXPECT_EQ(answers.asked, std::vector<std::string>{"back up all"}) << "no file asked for";
  EXPECT_FALSE(std::filesystem::exists(answers.file));
}

// A restore stopped during its snapshot: no file, nothing written, and no snapshot to undo with.
TEST_F(DeskTest, ARestoreStoppedDuringItsSnapshotSaysNoSnapshotWasMade) {
  OpenAsPcSide(sim::FullModel(1));
  const std::string path = dir.path + "/snap.kxb";
  events.outcomes.clear();
  ASSERT_TRUE(desk.RestoreAll(path));
  host.RunUntil([this] { return Count("pdatget") == 5; });
  desk.Stop();
  host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
  ASSERT_EQ(events.outcomes.size(), 1u);
  const ops::Outcome& o = events.outcomes[0];
  EXPECT_EQ(o.end, End::Cancelled);
  EXPECT_EQ(o.step, ops::Step::Snapshot);
  EXPECT_EQ(o.text, ops::kSnapshotStopped);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(desk.SnapshotWritten(), "");
  EXPECT_EQ(Count("pdatset") + Count("pprt") + Count("pgdell"), 0) << "nothing written";

  // A whole one is named as written.
  answers.overwrite = {ops::choice::kOverwriteAll};
  ASSERT_EQ(Run([&path](ops::Desk& d) { return d.RestoreAll(path); }).end, End::Done);
  EXPECT_EQ(desk.SnapshotWritten(), path);
}

TEST_F(DeskTest, AStoreAsksBeforeItReplacesAndReadsTheSlotAgain) {
  sim::Model pc = sim::FullModel(1);
  pc.slots[7].name = sim::Pad("From the file", 21);
  OpenAsPcSide(pc);
  ASSERT_TRUE(processor.model().slots[12].used);

  answers.replace = false;
  const ops::Outcome declined = Run([](ops::Desk& d) { return d.Store(7, 12); });
  EXPECT_EQ(declined.end, End::Cancelled);
  EXPECT_EQ(Count("pdatset"), 0);
  EXPECT_NE(processor.model().slots[12].name, pc.slots[7].name);

  answers.replace = true;
  processor.ClearLog();
  const ops::Outcome stored = Run([](ops::Desk& d) { return d.Store(7, 12); });
  EXPECT_EQ(stored.end, End::Done);
  EXPECT_EQ(stored.text, "Program store OK!\nProgramNo = 12");
  EXPECT_EQ(processor.model().slots[12].name, pc.slots[7].name);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"pinfget", "pdatset", "pinfget"}));
  EXPECT_EQ(window.view.deviceLines[12], data::ProgramLineText(12, state.device.table[12]));

  EXPECT_EQ(Run([](ops::Desk& d) { return d.Store(20, 0); }).end, End::Done) << "New";

  // A slot whose read the processor refused (not with "no program there") may hold a program:
  // the question comes first, naming the error.
  processor.faults().errorCommand = "pinfget";
  processor.faults().errorSlot = 14;
  processor.faults().errorNumber = 30;
  answers.replace = false;
  answers.asked.clear();
  processor.ClearLog();
  const ops::Outcome unknown = Run([](ops::Desk& d) { return d.Store(7, 14); });
  EXPECT_EQ(answers.asked, std::vector<std::string>{"replace 14"})
      << "a slot whose read was refused was replaced without the replace question";
  EXPECT_EQ(answers.slotHolds, "There was injustice data in the data that received it.");
  EXPECT_EQ(unknown.end, End::Cancelled);
  EXPECT_EQ(Count("pdatset"), 0);
  processor.faults() = sim::Faults{};

  pc.slots[30].used = false;
  OpenAsPcSide(pc);
  const ops::Outcome refused = Run([](ops::Desk& d) { return d.Store(30, 31); });
  EXPECT_EQ(refused.end, End::Refused);
  EXPECT_EQ(refused.text, "Select Data Not Infomation.");
  EXPECT_TRUE(host.Messages().empty());
}

// The Store (1) dialog's way: a session in which slots are read as the operator chooses them, and
// the replace question is asked of the slot the last reading found in use, and of no other.
TEST_F(DeskTest, AStoreSessionReadsTheChosenSlotsAndAsksOnlyForOneInUse) {
  sim::Model pc = sim::FullModel(1);
  pc.slots[7].name = sim::Pad("From the file", 21);
  OpenAsPcSide(pc);
  processor.model().slots[20] = sim::Slot{};  // free
  std::vector<ops::SlotReading>& readings = events.readings;
  ops::Desk& d = desk;
  RecordedEvents& heard = events;
  heard.outcomes.clear();

  ASSERT_TRUE(d.BeginStore(7));
  EXPECT_TRUE(d.Busy()) << "the session is a sequence";
  EXPECT_FALSE(d.BeginStore(7)) << "one at a time";
  ASSERT_EQ(heard.outcomes.size(), 1u);
  EXPECT_EQ(heard.outcomes[0].refusal, ops::Refusal::Busy);
  heard.outcomes.clear();
  ASSERT_TRUE(d.ReadSlot(12));
  EXPECT_FALSE(d.ReadSlot(13)) << "one exchange at a time";
  host.RunUntil([&] { return readings.size() == 1; });
  EXPECT_EQ(readings[0].slot, 12);
  EXPECT_EQ(readings[0].holds, ops::SlotReading::Holds::Program);
  ASSERT_TRUE(d.ReadSlot(20));
  host.RunUntil([&] { return readings.size() == 2; });
  EXPECT_EQ(readings[1].holds, ops::SlotReading::Holds::Nothing);

  // Back to 12: read again, in use; a no leaves the session as it was.
  ASSERT_TRUE(d.ReadSlot(12));
  host.RunUntil([&] { return readings.size() == 3; });
  answers.asked.clear();
  answers.replace = false;
  EXPECT_FALSE(d.StoreInto(12));
  EXPECT_EQ(answers.asked, std::vector<std::string>{"replace 12"});
  EXPECT_TRUE(heard.outcomes.empty());
  EXPECT_TRUE(d.Busy());

  // 20 was read free, but 12 was read since: the session asks only of the slot it read last.
  answers.asked.clear();
  answers.replace = true;
  ASSERT_TRUE(d.StoreInto(12));
  host.RunUntil([&] { return !d.Busy() && host.Timers().empty(); });
  ASSERT_EQ(heard.outcomes.size(), 1u);
  EXPECT_EQ(heard.outcomes[0].end, End::Done);
  EXPECT_EQ(heard.outcomes[0].text, "Program store OK!\nProgramNo = 12");
  EXPECT_EQ(Commands(),
            (std::vector<std::string>{"pinfget", "pinfget", "pinfget", "pdatset", "pinfget"}));
  EXPECT_EQ(processor.model().slots[12].name, pc.slots[7].name);
  EXPECT_FALSE(d.ReadSlot(12)) << "the session ended with its store";

  // A session ended without a store reads the current program's line again.
  processor.ClearLog();
  heard.outcomes.clear();
  ASSERT_TRUE(d.BeginStore(7));
  d.EndStore();
  host.RunUntil([&] { return !d.Busy() && host.Timers().empty(); });
  ASSERT_EQ(heard.outcomes.size(), 1u);
  EXPECT_EQ(heard.outcomes[0].end, End::Cancelled);
  EXPECT_EQ(Commands(), std::vector<std::string>{"pinfget"});
  EXPECT_TRUE(host.Messages().empty());
}

// The Connect dialog's Cancel: the connect ends at once, Cancelled, with the line closed; a port
// that will not open says why in the outcome, for the client to show.
TEST_F(DeskTest, AConnectCancelledOrRefusedByThePortEndsWithItsOutcomeAndNoBox) {
  ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
  processor.faults().silentFromFrame = 2;  // devinfget stays unanswered
  events.outcomes.clear();
  ASSERT_TRUE(desk.Connect(1, 1));
  host.RunUntil([this] { return processor.log().size() == 2; });
  desk.CancelConnect();
  ASSERT_EQ(events.outcomes.size(), 1u);
  EXPECT_EQ(events.outcomes[0].end, End::Cancelled);
  EXPECT_EQ(events.outcomes[0].step, ops::Step::Connect);
  EXPECT_FALSE(desk.Busy());
  EXPECT_FALSE(window.port.IsOpen());
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_TRUE(host.Timers().empty());
  desk.CancelConnect();  // none runs: nothing happens
  EXPECT_EQ(events.outcomes.size(), 1u);

  processor.faults() = sim::Faults{};
  device.FailOpen(ENOENT);
  const ops::Outcome refused = Run([](ops::Desk& d) { return d.Connect(2, 1); });
  EXPECT_EQ(refused.end, End::Failed);
  EXPECT_EQ(refused.text, "Cannot connect KXR-D700(ID=1)");
  EXPECT_EQ(refused.portError, "CreatFile0: Communicate Error!\n\n" +
                                   devlink::CSerialPort::FailureReason(ENOENT, "/dev/sim2"));
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_EQ(state.CurrentDeviceId, 0);
  device.FailOpen(0);
  EXPECT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
}

// A stop between the handshake's exchanges sends nothing more: the connect ends cancelled, with
// the line closed and no processor connected.
TEST_F(DeskTest, AStopDuringTheConnectSendsNothingMoreAndLeavesNoConnection) {
  for (const std::vector<std::string>& sent :
       {std::vector<std::string>{"hello"}, std::vector<std::string>{"hello", "devinfget"}}) {
    SCOPED_TRACE(sent.back());
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
    processor.ClearLog();
    events.outcomes.clear();
    ASSERT_TRUE(desk.Connect(1, 1));
    host.RunUntil([&] { return Commands() == sent && !desk.ctx.engine.Exchanging(); });
    desk.Stop();
    host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
    EXPECT_EQ(Commands(), sent);
    ASSERT_EQ(events.outcomes.size(), 1u);
    EXPECT_EQ(events.outcomes[0].end, End::Cancelled);
    EXPECT_EQ(events.outcomes[0].step, ops::Step::Connect);
    EXPECT_EQ(state.CurrentDeviceId, 0);
    EXPECT_FALSE(window.port.IsOpen());
    ASSERT_EQ(Run([](ops::Desk& d) { return d.Connect(1, 1); }).end, End::Done);
  }
}

TEST_F(DeskTest, AStoreStoppedWhileItsSlotIsReadStoresNothing) {
  sim::Model pc = sim::FullModel(1);
  pc.slots[7].name = sim::Pad("From the file", 21);
  OpenAsPcSide(pc);
  answers.replace = true;
  events.outcomes.clear();
  ASSERT_TRUE(desk.Store(7, 12));
  host.RunUntil([this] { return Count("pinfget") == 1; });
  desk.Stop();
  host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
  EXPECT_EQ(Count("pdatset"), 0) << "no change after the stop";
  EXPECT_NE(processor.model().slots[12].name, pc.slots[7].name);
  ASSERT_FALSE(events.outcomes.empty());
  EXPECT_EQ(events.outcomes.front().end, End::Cancelled);
  EXPECT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
}

TEST_F(DeskTest, AnEditedProgramIsStoredAsEdited) {
  sim::Model pc = sim::FullModel(1);
  pc.slots[8].used = false;
  OpenAsPcSide(pc);
  // "(" opens every frame and "\xe9" is beyond the names' characters: both are dropped.
  const ops::Outcome edited = Run([](ops::Desk& d) {
    return d.Edit(7, {"New (name)\xe9", true, true});
  });
  EXPECT_EQ(edited.end, End::Done);
  EXPECT_TRUE(processor.log().empty()) << "an edit sends nothing";
  EXPECT_EQ(std::string(state.pc.table[7].programName, 21), "New name)............");
  EXPECT_EQ(window.view.pcLines.size(), 0u) << "no PC list was shown: only the line of 07 would be";

  answers.replace = true;
  ASSERT_EQ(Run([](ops::Desk& d) { return d.Store(7, 13); }).end, End::Done);
  EXPECT_EQ(processor.model().slots[13].name, "New name)............");
  EXPECT_NE(processor.model().slots[13].recallLock, 0);
  EXPECT_TRUE(processor.model().slots[13].IsProtected());

  EXPECT_EQ(Run([](ops::Desk& d) {
              return d.Edit(8, {"x", false, false});
            }).end,
            End::Refused)
      << "08 is not used in the PC side";
}

// A call that cannot begin sends nothing and tells exactly one outcome, Refused, saying why: the
// command line takes its exit status from it, and the window its box (none without a text).
TEST_F(DeskTest, ACallRefusedAtOnceTellsExactlyOneOutcomeAndSendsNothing) {
  using ops::Refusal;
  struct Case {
    const char* call;
    std::function<bool(ops::Desk&)> start;
    Refusal why;
  };
  auto refusedAtOnce = [this](const std::vector<Case>& cases, bool lineQuiet) {
    for (const Case& c : cases) {
      events.outcomes.clear();
      processor.ClearLog();
      EXPECT_FALSE(c.start(desk)) << c.call;
      ASSERT_EQ(events.outcomes.size(), 1u) << c.call;
      EXPECT_EQ(events.outcomes[0].end, End::Refused) << c.call;
      EXPECT_EQ(events.outcomes[0].refusal, c.why) << c.call;
      if (lineQuiet) {
        EXPECT_TRUE(processor.log().empty()) << c.call;
      }
    }
  };
  sim::Model pc = sim::FullModel(1);
  pc.slots[8].used = false;
  OpenAsPcSide(pc);
  state.pc.completeness = data::Completeness::BackUpStopped;

  // Connected, with a PC side that is no whole backup.
  refusedAtOnce(
      {
          {"connect", [](ops::Desk& d) { return d.Connect(1, 1); }, Refusal::Connected},
          {"save 51", [](ops::Desk& d) { return d.SaveProgram(51); }, Refusal::OutOfRange},
          {"save -1", [](ops::Desk& d) { return d.SaveProgram(-1); }, Refusal::OutOfRange},
          {"read 51", [](ops::Desk& d) { return d.ReadProgram(51); }, Refusal::OutOfRange},
          {"store into 51", [](ops::Desk& d) { return d.Store(5, 51); }, Refusal::OutOfRange},
          {"store 08", [](ops::Desk& d) { return d.Store(8, 0); }, Refusal::NotOffered},
          {"store 51", [](ops::Desk& d) { return d.Store(51, 1); }, Refusal::NotOffered},
          {"edit 08",
           [](ops::Desk& d) {
             return d.Edit(8, {"x", false, false});
           },
           Refusal::NotOffered},
          {"restore", [](ops::Desk& d) { return d.RestoreAll(); }, Refusal::NotOffered},
          {"restore with snapshot",
           [this](ops::Desk& d) { return d.RestoreAll(dir.path + "/snap.kxb"); },
           Refusal::NotOffered},
          {"scan",
           [](ops::Desk& d) {
             return d.Scan(1, {1, 2});
           },
           Refusal::Connected},
          {"scan of no ID", [](ops::Desk& d) { return d.Scan(1, {}); }, Refusal::OutOfRange},
      },
      true);
  EXPECT_EQ(answers.asked, std::vector<std::string>{}) << "nothing asked";

  // While a back-up runs.
  answers.file = dir.path + "/all.kxb";
  ASSERT_TRUE(desk.BackUpAll());
  refusedAtOnce(
      {
          {"connect", [](ops::Desk& d) { return d.Connect(1, 1); }, Refusal::Busy},
          {"disconnect", [](ops::Desk& d) { return d.Disconnect(); }, Refusal::Busy},
          {"back up", [](ops::Desk& d) { return d.BackUpAll(); }, Refusal::Busy},
          {"save 05", [](ops::Desk& d) { return d.SaveProgram(5); }, Refusal::Busy},
          {"restore", [](ops::Desk& d) { return d.RestoreAll(); }, Refusal::Busy},
          {"restore with snapshot",
           [this](ops::Desk& d) { return d.RestoreAll(dir.path + "/snap.kxb"); }, Refusal::Busy},
          {"read", [](ops::Desk& d) { return d.ReadAll(); }, Refusal::Busy},
          {"read 05", [](ops::Desk& d) { return d.ReadProgram(5); }, Refusal::Busy},
          {"store", [](ops::Desk& d) { return d.Store(5, 0); }, Refusal::Busy},
          {"edit",
           [](ops::Desk& d) {
             return d.Edit(5, {"x", false, false});
           },
           Refusal::Busy},
          {"scan", [](ops::Desk& d) { return d.Scan(1, {1}); }, Refusal::Busy},
      },
      false);
  events.outcomes.clear();
  host.RunUntil([this] { return !desk.Busy() && host.Timers().empty(); });
  ASSERT_EQ(events.outcomes.size(), 1u);
  EXPECT_EQ(events.outcomes[0].end, End::Done) << "the back-up went on to its end";
  EXPECT_EQ(Count("pdatget"), 51);

  // With nothing connected.
  ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
  answers.asked.clear();
  refusedAtOnce(
      {
          {"back up", [](ops::Desk& d) { return d.BackUpAll(); }, Refusal::NotConnected},
          {"save 05", [](ops::Desk& d) { return d.SaveProgram(5); }, Refusal::NotConnected},
          {"restore", [](ops::Desk& d) { return d.RestoreAll(); }, Refusal::NotConnected},
          {"restore with snapshot",
           [this](ops::Desk& d) { return d.RestoreAll(dir.path + "/snap.kxb"); },
           Refusal::NotConnected},
          {"read", [](ops::Desk& d) { return d.ReadAll(); }, Refusal::NotConnected},
          {"read 05", [](ops::Desk& d) { return d.ReadProgram(5); }, Refusal::NotConnected},
          {"snapshot", [this](ops::Desk& d) { return d.Snapshot(dir.path + "/snap.kxb"); },
           Refusal::NotConnected},
          {"store", [](ops::Desk& d) { return d.Store(5, 0); }, Refusal::NotConnected},
      },
      true);
  EXPECT_EQ(answers.asked, std::vector<std::string>{}) << "nothing asked";
}

TEST_F(DeskTest, AScanFindsTheProcessorAndLeavesTheLineClosed) {
  EXPECT_FALSE(desk.Scan(1, {1, 2})) << "not while connected";
  ASSERT_EQ(Run([](ops::Desk& d) { return d.Disconnect(); }).end, End::Done);
  const ops::Outcome o = Run([](ops::Desk& d) { return d.Scan(1, {1, 2, 3}, 100); });
  EXPECT_EQ(o.end, End::Done);
  ASSERT_EQ(desk.Found().size(), 1u);
  EXPECT_EQ(desk.Found()[0].id, 1);
  EXPECT_TRUE(desk.Found()[0].deviceInfoRead);
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_FALSE(window.port.IsOpen());
}

}  // namespace
