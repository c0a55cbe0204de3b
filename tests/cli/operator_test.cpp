// d700bk-cli as an operator's script meets it: a restore that says what it did and fails when it
// did not do what was asked, protected programs under every --protected, SIGINT in the middle of
// a restore or a scan, a snapshot that undoes a restore and never replaces a file, and a preview
// that writes nothing. d700sim runs as a process of its own on a pseudo-terminal, seeded with the
// contents each test needs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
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

// Program 30 is on the processor and not in the file; --delete-free asks for it to go.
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
      {"a refused delete",
       {},
       {"--protected=overwrite"},
       {"--error", "pgdell:30:30"},
       1,
       {"program 30 could not be deleted: There was injustice data", "0 deleted", "ProgramNo = 30"},
       true},
      {"skip keeps a protected program the file lacks",
       {30},
       {"--protected=skip"},
       {},
       0,
       {"skipped as protected", "1 skipped as protected, 0 deleted"},
       true},
      {"overwrite deletes it", {30}, {"--protected=overwrite"}, {}, 0, {"1 deleted"}, false},
      {"stop ends the restore there",
       {30},
       {"--protected=stop"},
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
    std::vector<std::string> args = {"restore", dir / "file.kxb", "--delete-free", "--fast",
                                     "--no-snapshot"};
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
    EXPECT_EQ(side.Used(30), row.thirtyStays);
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
