// d700bk-cli as an operator's script meets it: a restore that says what it did and fails when it
// did not do what was asked, protected programs under every --protected, SIGINT in the middle of
// a restore or a scan, a snapshot that undoes a restore and never replaces a file, and a preview
// that writes nothing. d700sim runs as a process of its own on a pseudo-terminal, seeded with the
// contents each test needs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim/model.h"
#include "tests/cli/cli_support.h"
#include "tests/ops/restore_fixture.h"

namespace {

using clitest::ReadFile;
using clitest::Result;
using clitest::WriteFile;
using testing_support::BackupOf;

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Every slot used, only those named protected.
sim::Model Rack(std::vector<int> protectedSlots) {
  sim::Model m = sim::FullModel(1);
  for (sim::Slot& s : m.slots) s.overwriteAllowed = 0xff;
  for (int p : protectedSlots) m.slots[p].overwriteAllowed = 0;
  return m;
}

// The file to restore: the processor's programs under other names, without program 30.
sim::Model FileFor(const sim::Model& device) {
  sim::Model f = device;
  for (int i = 2; i <= sim::kLastSlot; ++i) {
    f.slots[i].name = sim::Pad("File " + std::to_string(i), 21);
    f.slots[i].overwriteAllowed = 0xff;
  }
  f.slots[30].used = false;
  return f;
}

class Operator : public ::testing::Test {
 protected:
  // d700sim holding `device`, with `extra` options.
  void StartSimulator(const sim::Model& device, std::vector<std::string> extra = {}) {
    WriteFile(dir / "seed.kxb", BackupOf(device));
    std::vector<std::string> args = {"--seed", dir / "seed.kxb", "--baud", "1000000"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<clitest::Simulator>(link, dir / "frames.log", args);
    ASSERT_TRUE(sim_->Ready()) << sim_->Banner();
  }
  Result Run(std::vector<std::string> args) {
    args.insert(args.end(), {"--port", link, "--id", "1"});
    return clitest::RunCli(args, dir / "config");
  }
  std::string Frames() const { return ReadFile(dir / "frames.log"); }
  // What the processor holds now, as a backup file.
  std::string BackedUp(const std::string& name) {
    const Result r = Run({"backup", dir / name, "--fast"});
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(dir / name);
  }

  clitest::TempDir dir;
  const std::string link = dir / "com";
  std::unique_ptr<clitest::Simulator> sim_;
};

// Program 30 is on the processor and not in the file; --delete-free asks for it to go, and
// without it the program stays.
TEST_F(Operator, ARestoreDeletesAsToldAndFailsNamingWhatItCouldNot) {
  struct Row {
    const char* name;
    std::vector<int> protectedSlots;
    std::vector<std::string> options, simulator;
    int status;
    std::vector<std::string> says;
    bool thirtyStays;
  };
  const Row rows[] = {
      {"without --delete-free it is kept",
       {},
       {"--protected=overwrite"},
       {},
       0,
       {"Data is not used.\nThis data Dalete OK?\n  -> Cancel", "0 deleted, 1 left as they were"},
       true},
      {"a refused delete",
       {},
       {"--protected=overwrite", "--delete-free"},
       {"--error", "pgdell:30:30"},
       1,
       {"program 30 could not be deleted: There was injustice data", "0 deleted", "ProgramNo = 30"},
       true},
      {"skip keeps a protected program the file lacks",
       {30},
       {"--protected=skip", "--delete-free"},
       {},
       0,
       {"skipped as protected", "1 skipped as protected, 0 deleted"},
       true},
      {"overwrite deletes it",
       {30},
       {"--protected=overwrite", "--delete-free"},
       {},
       0,
       {"1 deleted"},
       false},
      {"stop ends the restore there",
       {30},
       {"--protected=stop", "--delete-free"},
       {},
       1,
       {"the restore stopped at protected program 30"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const sim::Model device = Rack(row.protectedSlots);
    std::filesystem::remove(dir / "frames.log");
    StartSimulator(device, row.simulator);
    WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
    std::vector<std::string> args = {"restore", dir / "file.kxb", "--fast", "--no-snapshot"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, row.status) << r.err;
    for (const std::string& text : row.says)
      EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    const std::string frames = Frames();
    if (row.thirtyStays && row.simulator.empty()) {
      EXPECT_EQ(frames.find("pprt 30"), std::string::npos) << "its protection stays";
    }
    // What is on the processor afterwards.
    const std::string after = BackedUp("after.kxb");
    data::PcSide side;
    ASSERT_EQ(data::ReadBackupBytes(after, side), data::BackupReadResult::Read);
    EXPECT_EQ(side.Used(30), row.thirtyStays)
        << "program 30, which the file lacks, is deleted only with --delete-free";
    if (row.thirtyStays && !row.protectedSlots.empty()) {
      EXPECT_EQ(side.table[30].overwriteAllowed, 0) << "still protected";
    }
    sim_.reset();
  }
}

TEST_F(Operator, ASignalInTheMiddleOfARestoreSaysGoodbyeAndWhereItStopped) {
  const struct {
    int signal;
    int status;
    const char* name;
  } rows[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const sim::Model device = Rack({});
    std::filesystem::remove(dir / "frames.log");
    StartSimulator(device);
    WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
    clitest::Child cli(D700BK_BUILD_DIR "/d700bk-cli",
                       {"restore", dir / "file.kxb", "--protected=overwrite", "--no-snapshot",
                        "--port", link, "--id", "1"},
                       {"XDG_CONFIG_HOME=" + dir / "config"});
    ASSERT_TRUE(cli.Started());
    // Until the fifth program is being written, at the window's own pace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Frames().find("pdatset 05") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    cli.Signal(row.signal);
    const Result r = cli.Finish(std::chrono::seconds(60));
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_NE(r.err.find("stopped: these programs are now on the processor from"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::string("stopped by ") + row.name), std::string::npos) << r.err;
    const std::string frames = Frames();
    const std::size_t bye = frames.rfind("bye");
    ASSERT_NE(bye, std::string::npos) << "the goodbye was said";
    EXPECT_EQ(frames.find("pdatset", bye), std::string::npos) << "nothing after it";
    EXPECT_EQ(frames.find("devinfset"), std::string::npos) << "the restore did not go on";
    EXPECT_EQ(frames.find("pdatset 20"), std::string::npos) << "it stopped where it was";
    sim_.reset();
  }
}

// SIGINT during a scan, alone or before the back-ups of --all-ids: what it found is kept and said,
// with where it stopped; nothing claims the line would not open.
TEST_F(Operator, AStoppedScanKeepsWhatItFound) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } rows[] = {
      {"scan", {"scan"}},
      {"backup --all-ids", {"backup", "--all-ids", dir / "night"}},
  };
  std::filesystem::create_directory(dir / "night");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir / "frames.log");
    StartSimulator(Rack({}), {"--ids", "1,5"});
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--ids", "1-40", "--wait", "100", "--port", link, "--fast"});
    clitest::Child cli(D700BK_BUILD_DIR "/d700bk-cli", args, {"XDG_CONFIG_HOME=" + dir / "config"});
    ASSERT_TRUE(cli.Started());
    // Once ID 12 has been asked: 01 and 05 are found, 40 is far off.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Frames().find("(12hello") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cli.Signal(SIGINT);
    const Result r = cli.Finish(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.err.find("could not be opened"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("did not answer"), std::string::npos) << "it was not asked\n" << r.err;
    const std::size_t said = r.err.find("d700bk-cli: the scan of " + link + " was stopped at ID ");
    ASSERT_NE(said, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-40); found so far: 01, 05\n", said), std::string::npos) << r.err;
    if (row.args[0] == "scan") {
      EXPECT_EQ(r.out.substr(0, 6), "ID 01 ") << r.out;
      EXPECT_NE(r.out.find("\nID 05 "), std::string::npos) << r.out;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "night")) << "nothing was backed up";
    EXPECT_NE(Frames().rfind("hello"), std::string::npos);
    EXPECT_EQ(Frames().find("(40hello"), std::string::npos) << "it stopped where it was";
    sim_.reset();
  }
}

// A stop that lands while the processor is lifting a protection (its answer held back by the
// simulator) for a write (05) or a delete (30, which the file lacks): the protection goes back on,
// the goodbye follows, and the command says what it put back, what was not restored and how to
// undo what was.
TEST_F(Operator, AStopWhileAProtectionIsLiftedPutsItBackAndSaysWhatWasNotRestored) {
  const struct {
    const char* name;
    int program;
    int signal, status;
    bool snapshot;
    const char* notRestored;
  } rows[] = {
      {"a write, SIGINT, with a snapshot", 5, SIGINT, 130, true,
       "programs 05-50, the device information, the panel lock and the current program were not "
       "restored"},
      {"a delete, SIGTERM, without", 30, SIGTERM, 143, false,
       "programs 30-50, the device information, the panel lock and the current program were not "
       "restored"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const sim::Model device = Rack({row.program});
    std::filesystem::remove(dir / "frames.log");
    std::filesystem::remove(dir / "snap.kxb");
    StartSimulator(device, {"--slow", "pprt:1500"});
    WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
    std::vector<std::string> args = {"restore",
                                     dir / "file.kxb",
                                     "--protected=overwrite",
                                     "--delete-free",
                                     "--fast",
                                     "--port",
                                     link,
                                     "--id",
                                     "1"};
    if (row.snapshot) {
      args.insert(args.end(), {"--snapshot", dir / "snap.kxb"});
    } else {
      args.push_back("--no-snapshot");
    }
    clitest::Child cli(clitest::Built("d700bk-cli"), args, {"XDG_CONFIG_HOME=" + dir / "config"});
    ASSERT_TRUE(cli.Started());
    char lift[16], putBack[16];
    std::snprintf(lift, sizeof lift, "(01W%03dE", row.program);
    std::snprintf(putBack, sizeof putBack, "(01W%03dD", row.program);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Frames().find(lift) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(Frames().find(lift), std::string::npos) << "the lift was sent";
    cli.Signal(row.signal);
    const Result r = cli.Finish(std::chrono::seconds(60));
    EXPECT_EQ(r.status, row.status) << r.err;
    char said[64];
    std::snprintf(said, sizeof said, "The protection of program %02d was put back on.",
                  row.program);
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(row.notRestored), std::string::npos) << r.err;
    const std::string undo =
        "to undo the restore, put back what ID 01 held before: d700bk-cli "
        "restore " +
        dir / "snap.kxb" + " --port " + link + " --id 01 --protected=overwrite --delete-free";
    EXPECT_EQ(r.err.find(undo) != std::string::npos, row.snapshot) << r.err;

    const std::string frames = Frames();
    const std::size_t lifted = frames.find(lift);
    const std::size_t back = frames.find(putBack, lifted);
    ASSERT_NE(back, std::string::npos) << "the protection was put back\n" << frames;
    const std::size_t bye = frames.find(" bye", back);
    EXPECT_NE(bye, std::string::npos) << "then the goodbye";
    for (const char* change : {"pdatset", "pgdell", "devinfset", " plock", "rcallr"}) {
      EXPECT_EQ(frames.find(change, lifted), std::string::npos) << change << " after the stop";
    }
    const std::size_t firstBack = frames.find("(01W", frames.find('\n', lifted));
    EXPECT_EQ(firstBack, back) << "no other protection changed";

    // The processor holds the program as it was found: there and protected (asked of the same
    // simulator: a new one would hold its seed).
    data::PcSide side;
    ASSERT_EQ(data::ReadBackupBytes(BackedUp("after.kxb"), side), data::BackupReadResult::Read);
    EXPECT_TRUE(side.Used(row.program));
    EXPECT_EQ(side.table[row.program].overwriteAllowed, 0) << "protected again";
    sim_.reset();
  }
}

// A second SIGINT ends the tool at once, while the lift it asked for (or the put-back the first
// stop sent) is still on the line: it says which program may be left without its protection.
TEST_F(Operator, AStopAtOnceNamesTheProtectionItMayLeaveLifted) {
  const sim::Model device = Rack({5});
  StartSimulator(device, {"--slow", "pprt:1500"});
  WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
  clitest::Child cli(clitest::Built("d700bk-cli"),
                     {"restore", dir / "file.kxb", "--protected=overwrite", "--fast",
                      "--no-snapshot", "--port", link, "--id", "1"},
                     {"XDG_CONFIG_HOME=" + dir / "config"});
  ASSERT_TRUE(cli.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Frames().find("(01W005E") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(Frames().find("(01W005E"), std::string::npos) << "the lift was sent";
  // Signals sent close together may arrive as one: asked again until the tool gives up at once.
  cli.Signal(SIGINT);
  for (int i = 0; i < 100; ++i) {
    cli.Signal(SIGINT);
    if (cli.WaitForError("stopped at once", std::chrono::milliseconds(100))) break;
  }
  const Result r = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("d700bk-cli: stopped at once\nd700bk-cli: the protection of program 05 "
                       "may still be lifted\n"),
            std::string::npos)
      << r.err;
  sim_.reset();
}

// A lift whose reply is lost may have been done all the same: the protection goes back on, for a
// write as for a delete, and the processor keeps the program protected.
TEST_F(Operator, ALiftWithoutAReplyPutsTheProtectionBack) {
  const struct {
    const char* name;
    int program;
    const char* failed;
  } rows[] = {
      {"for a write", 5, "the protection of program 05 could not be lifted"},
      {"for a delete", 30, "program 30 could not be deleted: Program Protection Off Err!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const sim::Model device = Rack({row.program});
    std::filesystem::remove(dir / "frames.log");
    // The processor does what each protection command asks; only its reply is cut short.
    StartSimulator(device, {"--cut", "pprt:2"});
    WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
    const Result r = Run({"restore", dir / "file.kxb", "--protected=overwrite", "--delete-free",
                          "--fast", "--no-snapshot"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(row.failed), std::string::npos) << r.err;
    char lift[16], putBack[16];
    std::snprintf(lift, sizeof lift, "(01W%03dE", row.program);
    std::snprintf(putBack, sizeof putBack, "(01W%03dD", row.program);
    const std::string frames = Frames();
    ASSERT_NE(frames.find(lift), std::string::npos) << frames;
    EXPECT_NE(frames.find(putBack, frames.find(lift)), std::string::npos)
        << "the protection was put back\n"
        << frames;

    // Asked of the same simulator: a new one would hold its seed.
    data::PcSide side;
    ASSERT_EQ(data::ReadBackupBytes(BackedUp("after.kxb"), side), data::BackupReadResult::Read);
    EXPECT_TRUE(side.Used(row.program));
    EXPECT_EQ(side.table[row.program].overwriteAllowed, 0) << "still protected";
    sim_.reset();
  }
}

// SIGINT while the processor has stopped answering in the middle of a back-up: the read it does
// not answer ends at once, not after its 10 s wait; no file is written, and the goodbye is said.
TEST_F(Operator, AStopDuringAReadTheProcessorDoesNotAnswerEndsAtOnce) {
  // Frames 1 to 54 are the hello, the device information, the panel lock and the list read; the
  // sixth program's read is the first left unanswered.
  StartSimulator(Rack({}), {"--silent-from", "60"});
  clitest::Child cli(clitest::Built("d700bk-cli"),
                     {"backup", dir / "all.kxb", "--fast", "--port", link, "--id", "1"},
                     {"XDG_CONFIG_HOME=" + dir / "config"});
  ASSERT_TRUE(cli.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Frames().find("pdatget 05") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(Frames().find("pdatget 05"), std::string::npos) << Frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto stopped = std::chrono::steady_clock::now();
  cli.Signal(SIGINT);
  const Result r = cli.Finish(std::chrono::seconds(60));
  const auto took = std::chrono::steady_clock::now() - stopped;
  EXPECT_EQ(r.status, 130) << r.err;
  // The goodbye, unanswered too, waits its own second; the read's wait alone is 10 s.
  EXPECT_LT(took, std::chrono::seconds(4)) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "all.kxb"));
  const std::string frames = Frames();
  const std::size_t read = frames.find("pdatget 05");
  EXPECT_EQ(frames.find("pdatget", read + 1), std::string::npos) << "nothing asked after it";
  EXPECT_NE(frames.find("bye", read), std::string::npos) << "the goodbye was said";
}

// Stopped while its snapshot is read: nothing was written, and no snapshot is named.
TEST_F(Operator, ARestoreStoppedInItsSnapshotWroteNothingAndNamesNoSnapshot) {
  const sim::Model device = Rack({});
  // The snapshot's reads are slowed so that the signal lands among them.
  StartSimulator(device, {"--slow", "pdatget:100"});
  WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
  clitest::Child cli(clitest::Built("d700bk-cli"),
                     {"restore", dir / "file.kxb", "--protected=overwrite", "--fast", "--snapshot",
                      dir / "snap.kxb", "--port", link, "--id", "1"},
                     {"XDG_CONFIG_HOME=" + dir / "config"});
  ASSERT_TRUE(cli.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Frames().find("pdatget 05") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  cli.Signal(SIGINT);
  const Result r = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("no snapshot was made"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was written to the processor"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("is in the snapshot"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("to undo"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "snap.kxb"));
  const std::string frames = Frames();
  for (const char* change : {"pdatset", "pgdell", "pprt", "devinfset", "rcallr"}) {
    EXPECT_EQ(frames.find(change), std::string::npos) << change;
  }
  EXPECT_NE(frames.find(" bye"), std::string::npos);
}

// A back-up or verify stopped among its reads says from which program on nothing was read, and
// what it did not do; the programs it names were not asked for.
TEST_F(Operator, AStoppedReadSaysWhichProgramsItDidNotRead) {
  const struct {
    const char* command;
    int signal, status;
    const char* what;
    const char* undone;
  } rows[] = {
      {"backup", SIGINT, 130, "the back-up of ID 01 was stopped: programs ", "no file was written"},
      {"verify", SIGTERM, 143, "the read of ID 01 was stopped: programs ", "nothing was compared"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    std::filesystem::remove(dir / "frames.log");
    const sim::Model device = Rack({});
    StartSimulator(device, {"--slow", "pdatget:100"});
    WriteFile(dir / "file.kxb", BackupOf(device));
    const std::string operand =
        dir / (std::string(row.command) == "backup" ? "new.kxb" : "file.kxb");
    clitest::Child cli(clitest::Built("d700bk-cli"),
                       {row.command, operand, "--fast", "--port", link, "--id", "1"},
                       {"XDG_CONFIG_HOME=" + dir / "config"});
    ASSERT_TRUE(cli.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Frames().find("pdatget 05") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cli.Signal(row.signal);
    const Result r = cli.Finish(std::chrono::seconds(60));
    EXPECT_EQ(r.status, row.status) << r.err;
    const std::size_t said = r.err.find(row.what);
    ASSERT_NE(said, std::string::npos) << r.err;
    const int first = std::stoi(r.err.substr(said + std::string(row.what).size(), 2));
    EXPECT_NE(r.err.find(std::string("-50 were not read, ") + row.undone), std::string::npos)
        << r.err;
    // The read on the line when the stop came is abandoned: it is among those not read, and
    // nothing is asked after it.
    char asked[32], notAsked[32];
    std::snprintf(asked, sizeof asked, "pdatget %02d", first - 1);
    std::snprintf(notAsked, sizeof notAsked, "pdatget %02d", first + 1);
    const std::string frames = Frames();
    EXPECT_NE(frames.find(asked), std::string::npos) << frames;
    EXPECT_EQ(frames.find(notAsked), std::string::npos) << frames;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.kxb"));
    sim_.reset();
  }
}

// Stopped in the list read, before anything of the restore: it says that nothing was written.
TEST_F(Operator, ARestoreStoppedInTheListReadSaysNothingWasWritten) {
  const sim::Model device = Rack({});
  StartSimulator(device, {"--slow", "pinfget:100"});
  WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
  clitest::Child cli(clitest::Built("d700bk-cli"),
                     {"restore", dir / "file.kxb", "--protected=overwrite", "--fast", "--snapshot",
                      dir / "snap.kxb", "--port", link, "--id", "1"},
                     {"XDG_CONFIG_HOME=" + dir / "config"});
  ASSERT_TRUE(cli.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Frames().find("pinfget 05") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  cli.Signal(SIGINT);
  const Result r = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("stopped before the restore began: nothing was written"), std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "snap.kxb"));
  const std::string frames = Frames();
  for (const char* change : {"pdatget", "pdatset", "pgdell", "pprt", "devinfset", "rcallr"}) {
    EXPECT_EQ(frames.find(change), std::string::npos) << change;
  }
}

// A restore whose step fails: the summary names it, says what was not restored and how to undo
// it; a refused device information no longer ends the tail.
TEST_F(Operator, ARestoreThatFailsNamesTheStepAndWhatWasNotRestored) {
  const struct {
    const char* name;
    std::vector<std::string> simulator;
    std::string failed, notRestored;
    bool tailSent;
  } rows[] = {
      {"a refused write",
       {"--error", "pdatset:12:30"},
       "program 12 could not be written: There was injustice data",
       "programs 12-50, the device information, the panel lock and the current program were not "
       "restored",
       false},
      {"a refused protection lift",
       {"--error", "pprt:5:30"},
       "the protection of program 05 could not be lifted: There was injustice data",
       "programs 05-50, the device information",
       false},
      {"a refused recall lock of program 01",
       {"--error", "rcallr:1:30"},
       "the recall lock of program 01 could not be set: Recall lock failed ProgramNo = 01",
       "programs 01-50, the device information",
       false},
      {"a refused device information",
       {"--error", "devinfset:*:30"},
       "the device information could not be set: There was injustice data",
       "the device information was not restored",
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const sim::Model device = Rack({5});
    std::filesystem::remove(dir / "frames.log");
    std::filesystem::remove(dir / "snap.kxb");
    StartSimulator(device, row.simulator);
    WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
    const Result r = Run({"restore", dir / "file.kxb", "--protected=overwrite", "--fast",
                          "--snapshot", dir / "snap.kxb"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(row.failed), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(row.notRestored), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("d700bk-cli restore " + dir / "snap.kxb"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Restoring Completed."), std::string::npos) << r.err;
    const std::string frames = Frames();
    EXPECT_EQ(frames.find("recall 09") != std::string::npos, row.tailSent) << frames;
    if (row.tailSent) {
      EXPECT_NE(r.err.find("Restoring Not Completed."), std::string::npos) << r.err;
      EXPECT_NE(frames.find("pdatset 00", frames.find("devinfset")), std::string::npos);
    }
    sim_.reset();
  }
}

// The file of a back-up that can no longer be written when the run ends (its folder went away
// meanwhile) is a file problem, exit 2, as a file refused before the first frame is.
TEST_F(Operator, ABackUpWhoseFileCannotBeWrittenAtTheEndIsAFileProblem) {
  StartSimulator(Rack({}), {"--slow", "pdatget:40"});
  const std::string folder = dir / "night";
  std::filesystem::create_directory(folder);
  clitest::Child cli(clitest::Built("d700bk-cli"),
                     {"backup", folder + "/rack.kxb", "--fast", "--port", link, "--id", "1"},
                     {"XDG_CONFIG_HOME=" + dir / "config"});
  ASSERT_TRUE(cli.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Frames().find("pdatget 05") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::filesystem::remove_all(folder);
  const Result r = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 2) << "a file that cannot be written is exit 2, not a failed run\n" << r.err;
  EXPECT_NE(r.err.find(folder + "/rack.kxb"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_NE(Frames().find(" bye"), std::string::npos) << "the goodbye was still said";
}

TEST_F(Operator, TheSnapshotOfARestoreGivesBackWhatTheProcessorHeld) {
  const sim::Model device = Rack({2});
  StartSimulator(device);
  const std::string before = BackedUp("before.kxb");
  WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));

  const Result restored = Run({"restore", dir / "file.kxb", "--protected=overwrite",
                               "--delete-free", "--fast", "--snapshot", dir / "snap.kxb"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_NE(restored.err.find("is in the snapshot " + dir / "snap.kxb"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "snap.kxb"), before) << "the snapshot is what the processor held";
  EXPECT_NE(BackedUp("between.kxb"), before);

  const Result undone = Run({"restore", dir / "snap.kxb", "--protected=overwrite", "--delete-free",
                             "--fast", "--no-snapshot"});
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(BackedUp("after.kxb"), before);

  // Without --snapshot it goes to the state folder, named by line, ID and time.
  const Result byDefault = Run({"restore", dir / "file.kxb", "--protected=skip", "--fast"});
  ASSERT_EQ(byDefault.status, 0) << byDefault.err;
  const std::string folder = dir / "config/state/d700bk/snapshots";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().rfind("com_ID-01-", 0), 0u) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 1);
}

// A snapshot may be the only copy of what the processor held, and the file being restored may be
// the only copy of what it is to hold: neither is ever overwritten, and a snapshot that cannot be
// written is found before anything is sent.
TEST_F(Operator, ASnapshotThatWouldReplaceAFileIsRefusedBeforeTheFirstFrame) {
  StartSimulator(Rack({}));
  const std::string file = dir / "file.kxb";
  const std::string bytes = BackupOf(FileFor(Rack({})));
  WriteFile(file, bytes);
  WriteFile(dir / "monday.kxb", "monday's snapshot");
  std::filesystem::create_symlink("file.kxb", dir / "link.kxb");
  std::filesystem::create_hard_link(file, dir / "hard.kxb");
  std::filesystem::create_directories(dir / "config");
  const struct {
    const char* name;
    std::vector<std::string> snapshot;
    std::string says;
  } cases[] = {
      {"another file", {"--snapshot", dir / "monday.kxb"}, dir / "monday.kxb: exists"},
      {"the file itself", {"--snapshot", file}, file + ": is the file being restored"},
      {"a link to it", {"--snapshot", dir / "link.kxb"}, dir / "link.kxb: is the file being"},
      {"another name of it", {"--snapshot", dir / "hard.kxb"}, dir / "hard.kxb: is the file"},
      // The default folder's place is taken by a file.
      {"the default folder", {}, dir / "config/state/d700bk: Not a directory"},
  };
  WriteFile(dir / "config/state", "not a folder");
  for (const auto& c : cases) {
    std::vector<std::string> args = {"restore", file, "--protected=overwrite", "--fast"};
    args.insert(args.end(), c.snapshot.begin(), c.snapshot.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("d700bk-cli: no snapshot: " + c.says), std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("the restore was not begun"), std::string::npos) << r.err;
    EXPECT_EQ(Frames(), "") << c.name << ": nothing was sent";
  }
  EXPECT_EQ(ReadFile(file), bytes);
  EXPECT_EQ(ReadFile(dir / "monday.kxb"), "monday's snapshot");
}

// The snapshot's name is taken while the processor is being read into it: the file stays as it
// is, the restore is not begun, and the status says that a file failed.
TEST_F(Operator, ASnapshotWhoseNameIsTakenMeanwhileIsNotWrittenAndTheRestoreNotBegun) {
  // At this pace the snapshot's back-up takes a few seconds.
  StartSimulator(Rack({}), {"--baud", "100000"});
  const std::string file = dir / "file.kxb";
  WriteFile(file, BackupOf(FileFor(Rack({}))));
  const std::string snapshot = dir / "snap.kxb";
  clitest::Child cli(D700BK_BUILD_DIR "/d700bk-cli",
                     {"restore", file, "--protected=overwrite", "--fast", "--snapshot", snapshot,
                      "--port", link, "--id", "1"},
                     {"XDG_CONFIG_HOME=" + dir / "config"});
  ASSERT_TRUE(cli.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Frames().find("pdatget 02") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  WriteFile(snapshot, "somebody else's");
  const Result r = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(snapshot + "\n\nThis file could not be written.\nFile exists"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(snapshot), "somebody else's");
  EXPECT_EQ(Frames().find("pdatset"), std::string::npos) << "nothing was written";
}

TEST_F(Operator, ADryRunReadsTheProcessorAndWritesNothing) {
  const sim::Model device = Rack({2, 30});
  StartSimulator(device);
  WriteFile(dir / "file.kxb", BackupOf(FileFor(device)));
  const Result r = Run(
      {"restore", dir / "file.kxb", "--protected=skip", "--delete-free", "--dry-run", "--fast"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("02  skip (protected)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("03  write"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("30  skip (protected)"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
  const std::string frames = Frames();
  for (const char* write :
       {"pdatset", "pgdell", "pprt", "rcallr", "devinfset", " plock ", "aplock"}) {
    EXPECT_EQ(frames.find(write), std::string::npos) << write;
  }
}

}  // namespace

namespace {

// Does the processor still hold what the file says? A table of processors against one file.
TEST_F(Operator, VerifyComparesTheProcessorWithTheFileAndWritesNothing) {
  const sim::Model commissioned = Rack({2});
  WriteFile(dir / "commissioned.kxb", BackupOf(commissioned));
  struct Row {
    const char* name;
    void (*change)(sim::Model&);
    int status;
    std::vector<std::string> says;
  };
  const Row rows[] = {
      {"the same", [](sim::Model&) {}, 0, {"the same"}},
      {"one program renamed",
       [](sim::Model& m) { m.slots[7].name = sim::Pad("Changed", 21); },
       3,
       {"Program 07: name", "1 of 51 programs differs"}},
      {"one program gone", [](sim::Model& m) { m.slots[40].used = false; }, 3, {"Program 40:"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sim::Model device = commissioned;
    row.change(device);
    std::filesystem::remove(dir / "frames.log");
    StartSimulator(device);
    const Result r = Run({"verify", dir / "commissioned.kxb", "--fast"});
    EXPECT_EQ(r.status, row.status) << r.err;
    for (const std::string& text : row.says)
      EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
    const std::string frames = Frames();
    for (const char* write : {"pdatset", "pgdell", "pprt", "rcallr", "devinfset", " plock "}) {
      EXPECT_EQ(frames.find(write), std::string::npos) << write;
    }
    sim_.reset();
  }
}

// verify --program: one program of the processor is read, with one pdatget, and compared with the
// file's; a difference in any other program is none of its business.
TEST_F(Operator, VerifyOfOneProgramReadsAndComparesThatProgramAlone) {
  const sim::Model commissioned = Rack({2});
  WriteFile(dir / "commissioned.kxb", BackupOf(commissioned));
  sim::Model device = commissioned;
  device.slots[7].name = sim::Pad("Changed", 21);
  device.slots[40].used = false;
  StartSimulator(device);
  const struct {
    const char* program;
    int status;
    std::vector<std::string> says;
  } rows[] = {
      {"12", 0, {"the same: program 12"}},
      {"07", 3, {"Program 07: name \"", "program 07 differs"}},
      {"40", 3, {"Program 40: not used / in use", "program 40 differs"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    const std::size_t logged = Frames().size();
    const Result r = Run({"verify", dir / "commissioned.kxb", "--program", row.program, "--fast"});
    EXPECT_EQ(r.status, row.status) << r.err;
    for (const std::string& text : row.says) {
      EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find("51 programs"), std::string::npos) << r.out;
    const std::string frames = Frames().substr(logged);
    std::size_t reads = 0;
    for (std::size_t at = frames.find("pdatget"); at != std::string::npos;
         at = frames.find("pdatget", at + 1)) {
      ++reads;
    }
    EXPECT_EQ(reads, 1u) << frames;
    for (const char* write : {"pdatset", "pgdell", "pprt", "rcallr", "devinfset", " plock "}) {
      EXPECT_EQ(frames.find(write), std::string::npos) << write;
    }
  }
}

// A file whose device information is shorter than the processor's 256 characters (a hand-made
// file, one written by another tool, one cut inside it): every command that reads it for a
// restore says so with its length, the restore sends it blank-padded, and the processor it was
// restored into then verifies as the same as the file.
TEST_F(Operator, AShortDeviceInformationIsSaidRestoredPaddedAndThenVerifiesTheSame) {
  const sim::Model device = Rack({});
  const std::string file = BackupOf(FileFor(device));
  const std::string head = file.substr(0, file.rfind("Device Information\n"));
  const struct {
    const char* name;
    std::string info;
    std::string says;  // empty: nothing is said
  } rows[] = {
      {"short", "Rack B", "holds 6 characters, fewer than the 256 a processor gives"},
      {"short, with the line feed its line ended with", "Rack B\n",
       "holds 6 characters, fewer than the 256 a processor gives"},
      {"a processor's 256 characters", sim::Pad("Rack B", sim::kDeviceInfoLength), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir / "frames.log");
    StartSimulator(device);
    const std::string path = dir / "short.kxb";
    WriteFile(path, head + "Device Information\n" + row.info);
    auto said = [&row](const Result& r) {
      return row.says.empty() ? r.err.find("fewer than the 256") == std::string::npos
                              : r.err.find(row.says) != std::string::npos;
    };

    const Result shown = clitest::RunCli({"show", path}, dir / "config");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(said(shown)) << shown.err;
    const Result dry = Run({"restore", path, "--protected=overwrite", "--dry-run", "--fast"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(said(dry)) << dry.err;
    const Result restored =
        Run({"restore", path, "--protected=overwrite", "--delete-free", "--no-snapshot", "--fast"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(said(restored)) << restored.err;
    const std::string frames = Frames();
    const std::size_t set = frames.find("devinfset");
    ASSERT_NE(set, std::string::npos);

    const Result verified = Run({"verify", path, "--fast"});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("the same"), std::string::npos) << verified.out;
    // What the processor holds now is the text padded, without the line feed.
    const std::string backup = BackedUp("after.kxb");
    EXPECT_EQ(backup.substr(backup.rfind("Device Information\n")),
              "Device Information\n" + sim::Pad("Rack B", sim::kDeviceInfoLength));
    sim_.reset();
  }
}

// list, scan and verify with --json: what a script reads back with a JSON parser.
TEST_F(Operator, JsonOfListScanAndVerifyIsWhatAParserReads) {
  const sim::Model device = Rack({2});
  StartSimulator(device);
  WriteFile(dir / "same.kxb", BackupOf(device));
  const std::string script =
      "import json, sys\n"
      "for text in sys.argv[1:]:\n"
      "    for line in text.splitlines() if text.startswith('{\"port\"') and '\\n' not in "
      "text.strip() else [text]:\n"
      "        d = json.loads(line)\n"
      "        if 'programs' in d: print('list', d['id'], len(d['programs']), "
      "d['programs'][2]['protected'], d['programs'][3]['name'])\n"
      "        elif 'processors' in d: print('scan', [p['id'] for p in d['processors']])\n"
      "        else: print('verify', d['same'], d['second'])\n";
  const Result list = Run({"list", "--json", "--fast"});
  ASSERT_EQ(list.status, 0) << list.err;
  const Result verify = Run({"verify", dir / "same.kxb", "--json", "--fast"});
  ASSERT_EQ(verify.status, 0) << verify.err;
  const Result scan =
      clitest::RunCli({"scan", "--port", link, "--ids", "1-2", "--json"}, dir / "config");
  ASSERT_EQ(scan.status, 0) << scan.err;
  clitest::Child python("python3", {"-c", script, list.out, scan.out, verify.out});
  ASSERT_TRUE(python.Started());
  const Result parsed = python.Finish(std::chrono::seconds(30));
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "list 1 51 True " + Trimmed(device.slots[3].name) +
                            "\nscan [1]\nverify True " + dir / "same.kxb" + "\n");
}

}  // namespace
