// d700bk-cli as a script runs it: a separate process talking over a real pseudo-terminal to
// d700sim, itself a separate process, on whose line several processors may answer. What the tests
// look at is what a script sees: the files, standard output, standard error and the exit status.
//
// d700sim runs its line at 1 Mbaud here (the terminal ignores the speed the tool sets), so a
// program's data takes no line time, and the tool runs at line speed (--fast): each command goes
// as soon as the reply before it is in. One test runs the tool with its own pauses too, and finds
// the same frames and the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ops/link_session.h"
#include "ops/scan.h"
#include "sim/model.h"
#include "tests/cli/cli_support.h"
#include "tests/ops/restore_fixture.h"

namespace {

using clitest::ReadFile;
using clitest::Result;
using clitest::RunCli;
using clitest::Simulator;
using clitest::TempDir;
using clitest::WriteFile;
using testing_support::BackupOf;

const std::vector<std::string> kFastLine = {"--baud", "1000000"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The line the window lists for slot `i` of a simulated processor.
std::string LineOf(int i, const sim::Slot& s) {
  char number[8];
  std::snprintf(number, sizeof number, " %02d :", i);
  if (!s.used) return std::string(number) + " ( not used )";
  return std::string(number) + (s.recallLock ? " L :" : "   :") +
         (s.IsProtected() ? " P :" : "   :") + s.name;
}

std::string Lines(const sim::Model& m) {
  std::string out;
  for (int i = 0; i <= sim::kLastSlot; ++i) out += LineOf(i, m.slots[i]) + "\n";
  return out;
}

std::string Trim(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A world for one test: a folder, a settings folder in it, and d700sim on a link there.
class Cli : public ::testing::Test {
 protected:
  void StartSimulator(const std::vector<std::string>& args) {
    sim_ = std::make_unique<Simulator>(link, dir / "frames.log", args);
    ASSERT_TRUE(sim_->Ready()) << "d700sim did not come up: " << sim_->Banner();
  }
  Result Run(const std::vector<std::string>& args) { return RunCli(args, config); }
  std::string Frames() const { return ReadFile(dir / "frames.log"); }

  TempDir dir;
  const std::string link = dir / "com";
  const std::string config = dir / "config";
  std::unique_ptr<Simulator> sim_;
};

TEST_F(Cli, ScanFindsEveryIdOnTheLineEachWithItsOwnDeviceInformation) {
  StartSimulator(With({"--ids", "1,5,12"}, kFastLine));
  const std::vector<sim::Model> rack = sim::RackModels(sim::DemoModel(1), {1, 5, 12});
  // A longer wait than the default: the machine may be busy with other tests.
  const Result r = Run({"scan", "--port", link, "--ids", "1-13", "--wait", "300", "--fast"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const sim::Model& m : rack) {
    char id[8];
    std::snprintf(id, sizeof id, "ID %02d  ", m.id);
    expected += id + ops::DeviceInfoFirstLine(m.deviceInfo) + "\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_NE(rack[0].deviceInfo, rack[1].deviceInfo);
  EXPECT_NE(r.err.find("Scanning: 13/13"), std::string::npos) << r.err;
}

TEST_F(Cli, BackupWritesTheFileTheWindowToolWritesOverTheOldOneAndLeavesTheSettingsAlone) {
  StartSimulator(With({"--ids", "1,5"}, kFastLine));
  const sim::Model fifth = sim::RackModels(sim::DemoModel(1), {1, 5})[1];
  const std::string file = dir / "rack.kxb";
  WriteFile(file, "last night's file");

  const Result r = Run({"backup", file, "--port", link, "--id", "5", "--fast"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(file), BackupOf(fifth));
  EXPECT_NE(BackupOf(fifth), BackupOf(sim::DemoModel(1))) << "ID 5 holds programs of its own";
  EXPECT_EQ(r.out, "");
  // The window's own boxes, each with the answer it got, and the progress in plain lines.
  for (const std::string& text :
       {std::string(ops::kBackUpAllNotice) + "\n  -> OK",
        file + "\n\nThis file already exists. Are you sure you want to save this file ?\n  -> OK",
        file + "\n\n  Completed.", std::string("Reading the program list: 51/51"),
        std::string("Backing up ID 05: 51/51")}) {
    EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n--- in ---\n" << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(config)) << "the settings file is only read";
  EXPECT_NE(Frames().find("bye"), std::string::npos) << "the processor was told goodbye";
}

// The list read shows program 16; by its download the processor has none there. The file is
// written without it, the exit status says the back-up did its work, and the log says what the
// file lacks.
TEST_F(Cli, ABackupSaysOfAProgramThatWentBetweenTheListReadAndItsDownload) {
  StartSimulator(With({"--full", "--error", "pdatget:16:11"}, kFastLine));
  const std::string file = dir / "rack.kxb";
  const Result r = Run({"backup", file, "--port", link, "--id", "1", "--fast"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("d700bk-cli: program 16 was in use at the list read and is not on the "
                       "processor now: it is not in the backup\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("program 15 was in use"), std::string::npos) << r.err;
  sim::Model without = sim::FullModel(1);
  without.slots[16].used = false;
  EXPECT_EQ(ReadFile(file), BackupOf(without));
}

// Line noise on the line: d700sim puts one character more into replies. A reply that brought more
// is read again; one the line changed is never saved, and the log says how many programs had to
// be read twice.
TEST_F(Cli, ABackupReadsAgainAReplyThatBroughtMoreAndNeverSavesOneTheLineChanged) {
  const struct {
    const char* name;
    std::vector<std::string> noise;
    int status;
    std::vector<std::string> says;
    bool full = true;  // else the demo's programs, with free slots whose replies are errors
  } rows[] = {
      {"one character inside program 16's reply",
       {"--noise", "pdatget:16:500"},
       1,
       {"Program download Err!\nProgramNo = 16",
        "1 program had to be read twice, as more characters came than a reply has (line noise, or "
        "a processor that sends more): 16\n"}},
      {"a processor that sends one character more after every reply",
       {"--noise", "pdatget:*:1030:0"},
       0,
       {"51 programs had to be read twice", "): 00-50\n"}},
      {"one character inside the device information",
       {"--noise", "devinfget:*:100"},
       1,
       {"Cannot connect KXR-D700(ID=1)"}},
      {"one character inside the panel-lock state",
       {"--noise", "plockinf:*:2"},
       1,
       {"Cannot connect"}},
      {"one character more after every reply, the free slots' error replies too",
       {"--noise", "pdatget:*:1030:0"},
       0,
       {"51 programs had to be read twice"},
       false},
      {"one character more after every device information",
       {"--noise", "devinfget:*:260:0"},
       0,
       {"Completed."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir / "frames.log");
    // Each reply comes in one piece, its character more with it, so that character is always
    // there before the next request: a scheduler's delay between two pieces of a loaded machine
    // must not decide which reply the character spoils.
    std::vector<std::string> args = {"--chunk", "2000:0"};
    if (row.full) args.push_back("--full");
    args.insert(args.end(), row.noise.begin(), row.noise.end());
    StartSimulator(With(args, kFastLine));
    const std::string file = dir / (std::string(row.name) + ".kxb");
    const Result r = Run({"backup", file, "--port", link, "--id", "1", "--fast"});
    EXPECT_EQ(r.status, row.status) << r.err;
    for (const std::string& text : row.says) {
      EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n--- in ---\n" << r.err;
    }
    if (row.status == 0) {
      EXPECT_TRUE(ReadFile(file) == BackupOf(row.full ? sim::FullModel(1) : sim::DemoModel(1)))
          << "the processor's programs";
    } else {
      EXPECT_FALSE(std::filesystem::exists(file)) << "no file";
    }
    sim_.reset();
  }
}

TEST_F(Cli, FastBackupSendsTheSameFramesAndWritesTheSameFile) {
  StartSimulator(With({"--ids", "1"}, kFastLine));
  const std::string normal = dir / "normal.kxb", fast = dir / "fast.kxb";
  const Result a = Run({"backup", normal, "--port", link, "--id", "1"});
  ASSERT_EQ(a.status, 0) << a.err;
  // The frame log without its times (and the padding that follows them): what was received and
  // answered, line by line.
  auto received = [this] {
    std::vector<std::string> lines;
    std::istringstream log(Frames());
    for (std::string line; std::getline(log, line);) {
      const std::size_t at = line.find(" < ");
      if (at == std::string::npos) continue;
      std::istringstream words(line.substr(at));
      std::string word, folded;
      while (words >> word) folded += word + " ";
      lines.push_back(folded);
    }
    return lines;
  };
  const std::vector<std::string> normalFrames = received();
  const Result b = Run({"backup", fast, "--port", link, "--id", "1", "--fast"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(ReadFile(fast), ReadFile(normal));
  const std::vector<std::string> all = received();
  ASSERT_EQ(all.size(), 2 * normalFrames.size());
  EXPECT_EQ(std::vector<std::string>(all.begin() + normalFrames.size(), all.end()), normalFrames)
      << "the same frames again";
}

// IDs 02-04 and 06 are named but have nobody: each is named, and the run fails for them.
TEST_F(Cli, BackupOfAllIdsPutsEveryProcessorThatAnswersIntoItsOwnFileAndNamesTheSilentOnes) {
  StartSimulator(With({"--ids", "1,5"}, kFastLine));
  const std::vector<sim::Model> rack = sim::RackModels(sim::DemoModel(1), {1, 5});
  const std::string folder = dir / "night";
  std::filesystem::create_directory(folder);

  const Result r = Run({"backup", "--all-ids", folder + "/", "--port", link, "--ids", "1-6",
                        "--wait", "300", "--fast"});
  EXPECT_EQ(r.status, 1) << r.err;
  for (const char* id : {"02", "03", "04", "06"}) {
    EXPECT_NE(r.err.find("ID " + std::string(id) + " did not answer"), std::string::npos) << r.err;
  }
  EXPECT_EQ(r.err.find("ID 05 did not answer"), std::string::npos) << r.err;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ID-01.kxb", "ID-05.kxb"}));
  EXPECT_EQ(ReadFile(folder + "/ID-01.kxb"), BackupOf(rack[0]));
  EXPECT_EQ(ReadFile(folder + "/ID-05.kxb"), BackupOf(rack[1]));
  EXPECT_NE(r.err.find("2 of 6 processors backed up into " + folder), std::string::npos) << r.err;
}

TEST_F(Cli, ABackupRestoredIntoASecondProcessorBacksUpTheSameFile) {
  StartSimulator(With({"--ids", "1,5"}, kFastLine));
  const std::vector<sim::Model> rack = sim::RackModels(sim::DemoModel(1), {1, 5});
  // The second processor has programs protected where the first has programs, and programs where
  // the first has none: the restore lifts protections and deletes.
  bool protectedOverwritten = false, deleted = false;
  for (int i = 2; i <= sim::kLastSlot; ++i) {
    const sim::Slot &a = rack[0].slots[i], &b = rack[1].slots[i];
    protectedOverwritten |= a.used && b.used && b.IsProtected();
    deleted |= !a.used && b.used;
  }
  ASSERT_TRUE(protectedOverwritten && deleted);
  const std::string file = dir / "first.kxb";
  WriteFile(file, BackupOf(rack[0]));

  const Result restore = Run({"restore", file, "--port", link, "--id", "5", "--delete-free",
                              "--protected=overwrite", "--fast"});
  EXPECT_EQ(restore.status, 0) << restore.err;
  for (const std::string& text :
       {std::string("Over Write information: Overwrite data No.      [ 02 ]"),
        std::string("  -> overwrite all"),
        std::string("Data is not used.\nThis data Dalete OK?\n  -> OK"),
        std::string("Restoring Completed.")}) {
    EXPECT_NE(restore.err.find(text), std::string::npos) << text << "\n--- in ---\n" << restore.err;
  }

  const std::string again = dir / "second.kxb";
  const Result backup = Run({"backup", again, "--port", link, "--id", "5", "--fast"});
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(ReadFile(again), ReadFile(file));
}

TEST_F(Cli, StoreReplacesASlotOnlyWhenToldAndTheListThenShowsIt) {
  StartSimulator(kFastLine);
  const sim::Model first = sim::DemoModel(1);
  const sim::Model fifth = sim::RackModels(first, {1, 5})[1];
  // A program of the second unit's file, for a slot the processor uses for another program.
  int program = -1;
  for (int i = 2; i <= sim::kLastSlot && program < 0; ++i) {
    if (fifth.slots[i].used && !first.slots[i].used) program = i;
  }
  ASSERT_GE(program, 0);
  const int slot = 3;
  ASSERT_TRUE(first.slots[slot].used && !first.slots[slot].IsProtected());
  const std::string file = dir / "unit5.kxb";
  WriteFile(file, BackupOf(fifth));
  const std::string programText = ops::FormatNumber("%02d", program);
  const std::string slotText = ops::FormatNumber("%02d", slot);

  const Result refused =
      Run({"store", file, programText, slotText, "--port", link, "--id", "1", "--fast"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Replace existing KXR-D700 ProgramData ?\n  -> Cancel"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("slot 03 holds a program: --replace replaces it"), std::string::npos);

  const Result stored = Run(
      {"store", file, programText, slotText, "--replace", "--port", link, "--id", "1", "--fast"});
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_NE(stored.err.find("Program store OK!\nProgramNo = 03"), std::string::npos) << stored.err;

  // `list` with the window tool's last port and ID: COM 2, which the settings lead to the link.
  std::filesystem::create_directories(config);
  const std::string settings =
      "[LAST_IDNo]\nLastIDNo=1\n[LAST_COMPORT]\nLastComPort=2\n"
      "[COM_PORTS]\nCOM2=" +
      link + "\n";
  WriteFile(config + "/d700bk.INI", settings);
  const Result list = Run({"list", "--fast"});
  EXPECT_EQ(list.status, 0) << list.err;
  sim::Model now = first;
  now.slots[slot] = fifth.slots[program];
  EXPECT_EQ(list.out, Lines(now));
  EXPECT_EQ(ReadFile(config + "/d700bk.INI"), settings);
}

TEST_F(Cli, SaveProgramWritesTheProgramFile) {
  StartSimulator(kFastLine);
  const std::string file = dir / "vocal.kxd";
  const Result r = Run({"save-program", "5", file, "--port", link, "--id", "1", "--fast"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(file), "KXR-D700VER1.10\n" + sim::DataPayload(sim::DemoModel(1).slots[5]));
  EXPECT_NE(r.err.find(file + "\n\n  Completed."), std::string::npos) << r.err;
}

// No processor: the file as the PC side would hold it after File-Open, in a form a JSON parser
// reads (python3's here), texts included whose bytes need escaping.
TEST_F(Cli, ShowPrintsABackupFileAsJsonThatAParserReads) {
  sim::Model m = sim::RackModels(sim::DemoModel(1), {1, 5})[1];
  m.slots[3].name = sim::Pad("Say \"Hi\" \\ caf\xe9", sim::kNameLength);
  m.slots[3].info = sim::Pad("tab\there", sim::kInfoLength);
  const std::string file = dir / "unit5.kxb";
  WriteFile(file, BackupOf(m));
  const Result shown = Run({"show", file, "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string json = dir / "unit5.json";
  WriteFile(json, shown.out);

  const char* script =
      "import json, sys\n"
      "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "print(d['complete'], d['panelLock'], d['deviceInformation'], sep='|')\n"
      "for p in d['programs']:\n"
      "    print(p['slot'], p['used'], p.get('number'), p.get('recallLock'), p.get('protected'),\n"
      "          p.get('name'), p.get('information'), sep='|')\n";
  clitest::Child python("python3", {"-c", script, json}, {"PYTHONIOENCODING=utf-8"});
  ASSERT_TRUE(python.Started());
  const Result parsed = python.Finish(std::chrono::seconds(30));
  ASSERT_EQ(parsed.status, 0) << parsed.err << shown.out;

  auto yes = [](bool b) { return b ? std::string("True") : std::string("False"); };
  std::string expected =
      "True|" + std::string(m.panelLock == 'E' ? "No" : "Yes") + "|" + Trim(m.deviceInfo) + "\n";
  for (int i = 0; i <= sim::kLastSlot; ++i) {
    const sim::Slot& s = m.slots[i];
    std::string name = Trim(s.name), info = Trim(s.info);
    // The byte 0xE9 is the window's Latin-1 "é", which the parser reads back from UTF-8.
    if (const std::size_t at = name.find('\xe9'); at != std::string::npos) {
      name.replace(at, 1, "\xc3\xa9");
    }
    expected += std::to_string(i) + "|" +
                (s.used ? "True|" + std::to_string(s.number) + "|" + yes(s.recallLock != 0) + "|" +
                              yes(s.IsProtected()) + "|" + name + "|" + info
                        : std::string("False|None|None|None|None|None")) +
                "\n";
  }
  EXPECT_EQ(parsed.out, expected);

  const Result text = Run({"show", file});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find(" 03   03      -     -        Say \"Hi\" \\ caf"), std::string::npos)
      << text.out;
}

// --- exit statuses ---

struct StatusRow {
  const char* name;
  std::vector<std::string> simulator;  // d700sim's options; {"none"}: no simulator
  std::vector<std::string> args;       // {link} and {dir} stand for the test's own
  int status;
  std::string says;  // on standard error
  std::vector<std::pair<std::string, std::string>> files = {};
  bool lineUntouched = false;  // the processor heard nothing
  bool filesKept = false;      // the files are as they were written before the run
};

std::string Backup(const sim::Model& m) { return BackupOf(m); }

const StatusRow kRows[] = {
    {"NoCommand", {"none"}, {}, 2, "no command given"},
    {"UnknownOption", {"none"}, {"list", "--verbose"}, 2, "unknown option --verbose"},
    {"ComNumberOutOfRange", {"none"}, {"list", "--port", "5"}, 2, "the COM numbers are 1 to 4"},
    {"RestoreWithNobodyToAskAboutProtectedPrograms",
     {"none"},
     {"restore", "{dir}/a.kxb"},
     2,
     "restore needs --protected=overwrite, skip or stop"},
    {"ProgramFileOfTheCurrentProgram",
     {"none"},
     {"save-program", "0", "{dir}/p.kxd"},
     2,
     "from 02 to 50"},
    {"ShowOfAMissingFile", {"none"}, {"show", "{dir}/missing.kxb"}, 2, "File not found!"},
    {"DiffOfOneFile", {"none"}, {"diff", "{dir}/a.kxb"}, 2, "usage: d700bk-cli diff A.kxb B.kxb"},
    {"ShowOfAnIncompleteFile",
     {"none"},
     {"show", "{dir}/cut.kxb"},
     2,
     "This file is incomplete",
     {{"cut.kxb", Backup(sim::DemoModel(1)).substr(0, 3000)}}},
    {"BackupIntoAFolderThatIsNotThere",
     {},
     {"backup", "{dir}/gone/a.kxb", "--port", "{link}"},
     2,
     "not a folder this user may write into",
     {},
     true},
    {"RestoreOfAFileThatIsNoBackup",
     {},
     {"restore", "{dir}/notes.kxb", "--protected=skip", "--port", "{link}"},
     2,
     "Not KXR-D700 DATA BACK UP file.",
     {{"notes.kxb", "shopping list\n"}},
     true},
    {"StoreOfAProgramTheFileDoesNotHold",
     {},
     {"store", "{dir}/a.kxb", "8", "12", "--port", "{link}"},
     2,
     "program 08 is not in",
     {{"a.kxb", Backup(sim::DemoModel(1))}},
     true},
    {"VerifyOfAProgramPastTheLast",
     {},
     {"verify", "{dir}/a.kxb", "--program", "51", "--port", "{link}"},
     2,
     "--program needs a program number from 00 to 50",
     {{"a.kxb", Backup(sim::DemoModel(1))}},
     true},
    {"AProgramToVerifyForAnotherCommand",
     {},
     {"list", "--program", "5", "--port", "{link}"},
     2,
     "--program belongs to verify",
     {},
     true},
    {"ADeviceThatIsNotThere", {"none"}, {"list", "--port", "{dir}/ttyUSB9"}, 1, "no such device"},
    {"ASilentProcessor",
     {"--silent-from", "1"},
     {"list", "--port", "{link}", "--id", "1"},
     1,
     "Cannot connect KXR-D700(ID=1)"},
    {"AnIdNobodyHas",
     {},
     {"list", "--port", "{link}", "--id", "7"},
     1,
     "Cannot connect KXR-D700(ID=7)"},
    {"AProcessorThatFallsSilentDuringTheListRead",
     {"--silent-from", "10"},
     {"backup", "{dir}/a.kxb", "--port", "{link}", "--id", "1"},
     1,
     "Cannot connect KXR-D700(ID=1)"},
    {"ALineWhereNobodyAnswers",
     {"--id", "3"},
     {"scan", "--port", "{link}", "--ids", "1-2,4", "--wait", "100"},
     1,
     "no KXR-D700 answered"},
    {"AProgramThatIsNotThere",
     {},
     {"save-program", "8", "{dir}/p.kxd", "--port", "{link}", "--id", "1"},
     1,
     "Select Data Not Infomation."},
    // A processor that refuses a read with an error other than "no program there" may hold the
    // program: nothing is written, and an old file stays as it was.
    {"ABackupWhoseProgramReadIsRefused",
     {"--error", "pdatget:12:30"},
     {"backup", "{dir}/a.kxb", "--port", "{link}", "--id", "1"},
     1,
     "There was injustice data in the data that received it.\nProgram download Err!\n"
     "ProgramNo = 12",
     {{"a.kxb", "the old backup"}},
     false,
     true},
    {"AProgramFileWhoseReadIsRefused",
     {"--error", "pdatget:5:30"},
     {"save-program", "5", "{dir}/p.kxd", "--port", "{link}", "--id", "1"},
     1,
     "Program download Err!\nProgramNo = 05",
     {{"p.kxd", "the old program"}},
     false,
     true},
    {"ARestoreWhoseDeviceInformationIsRefused",
     {"--error", "devinfset:*:30"},
     {"restore", "{dir}/a.kxb", "--protected=overwrite", "--port", "{link}", "--id", "1"},
     1,
     "There was injustice data in the data that received it.\nDevice information set Err!",
     {{"a.kxb", Backup(sim::DemoModel(1))}}},
    // A folder is no file to read: the reason, and the processor is asked nothing.
    {"ShowOfAFolder", {"none"}, {"show", "{dir}"}, 2, "Is a directory"},
    {"RestoreOfAFolder",
     {},
     {"restore", "{dir}", "--protected=skip", "--port", "{link}"},
     2,
     "Is a directory",
     {},
     true},
    {"StoreOfAFolder",
     {},
     {"store", "{dir}", "8", "12", "--port", "{link}"},
     2,
     "Is a directory",
     {},
     true},
    {"ARestoreToldToStopAtAProtectedProgram",
     {},
     {"restore", "{dir}/a.kxb", "--protected=stop", "--port", "{link}", "--id", "1"},
     1,
     "the restore stopped at protected program 02 (--protected=stop)",
     {{"a.kxb", Backup(sim::DemoModel(1))}}},
};

// Test names in ctest's list say which row it is.
void PrintTo(const StatusRow& row, std::ostream* os) { *os << row.name; }

class CliStatus : public Cli, public ::testing::WithParamInterface<StatusRow> {};

TEST_P(CliStatus, EndsWithItsStatusAndSaysWhy) {
  const StatusRow& row = GetParam();
  const bool simulated = !(row.simulator.size() == 1 && row.simulator[0] == "none");
  if (simulated) StartSimulator(With(row.simulator, kFastLine));
  for (const auto& [name, bytes] : row.files) WriteFile(dir / name, bytes);
  std::vector<std::string> args;
  for (std::string a : row.args) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{link}", link},
                                     std::pair<std::string, std::string>{"{dir}", dir.path}}) {
      if (const std::size_t at = a.find(key); at != std::string::npos)
        a.replace(at, key.size(), value);
    }
    args.push_back(a);
  }
  // A run on the line goes at line speed: what it ends with does not depend on the pauses.
  if (std::find(row.args.begin(), row.args.end(), "{link}") != row.args.end()) {
    args.push_back("--fast");
  }
  const Result r = Run(args);
  EXPECT_EQ(r.status, row.status) << r.err;
  EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  // A sanitized build's report would also end with status 1.
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  if (row.lineUntouched) {
    EXPECT_EQ(Frames(), "") << "the processor was asked nothing";
  }
  if (row.filesKept) {
    for (const auto& [name, bytes] : row.files) EXPECT_EQ(ReadFile(dir / name), bytes) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, CliStatus, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A command line that does not fit its command is refused before anything is opened, naming the
// first thing that does not fit: an option of another command, options that exclude each other,
// operands that are not the command's.
TEST(CliUsage, EachCommandTakesItsOwnOptionsAndOperands) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string says;
  } rows[] = {
      {{"frobnicate"}, "unknown command frobnicate (see --help)"},
      {{"list", "--ids", "1"}, "--ids belongs to scan and backup --all-ids"},
      {{"backup", "a.kxb", "--wait", "100"}, "--wait belongs to scan and backup --all-ids"},
      {{"list", "--all-ids"}, "--all-ids belongs to backup"},
      {{"store", "a.kxb", "1", "new", "--delete-free"}, "--delete-free belongs to restore"},
      {{"verify", "a.kxb", "--dry-run", "--replace"}, "--dry-run belongs to restore"},
      {{"restore", "a.kxb", "--snapshot", "s.kxb", "--no-snapshot", "--replace"},
       "--snapshot and --no-snapshot exclude each other"},
      {{"list", "--protected=skip"}, "--protected belongs to restore"},
      {{"restore", "a.kxb", "--protected=skip", "--replace"}, "--replace belongs to store"},
      {{"show", "a.kxb", "--metrics", "m.prom"}, "--metrics belongs to report"},
      {{"backup", "a.kxb", "--json"}, "--json belongs to show, diff, verify, list and scan"},
      {{"backup", "--all-ids", "d", "--json"}, "--json belongs to"},
      {{"scan", "--id", "3"}, "--id belongs to the commands for one processor"},
      {{"backup", "--all-ids", "d", "--id", "3"}, "--id belongs to the commands for one processor"},
      {{"show", "a.kxb", "--id", "3"},
       "--port and --id belongs to the commands that talk to a processor"},
      {{"diff", "a.kxb", "b.kxb", "--port", "1"}, "--port and --id belongs to"},
      {{"verify"}, "usage: d700bk-cli verify FILE.kxb [--program N] [--json]"},
      {{"backup", "--all-ids"}, "usage: d700bk-cli backup --all-ids DIR"},
      {{"save-program", "1", "p.kxd"}, "save-program needs a program number from 02 to 50"},
      {{"store", "a.kxb", "51", "new"}, "store needs a program number N from 00 to 50"},
      {{"store", "a.kxb", "5", "0"}, "store needs a slot from 01 to 50, or new"},
      {{"restore", "a.kxb"}, "restore needs --protected=overwrite, skip or stop"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.says);
    const Result r = RunCli(row.args, dir / "config");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
}

// An option whose value is missing or does not fit, or a value given to an option that takes
// none, is refused with the option's own words before any command is looked at; "--help" and
// "--version" are what they are, whatever follows their "=".
TEST(CliUsage, EachOptionSaysWhatItNeeds) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"list", "--port"}, "--port needs a COM number (1-4), a device path or a network port"},
      {{"list", "--port="}, "--port needs a COM number (1-4), a device path or a network port"},
      {{"list", "--id", "0"}, "--id needs a number from 1 to 99"},
      {{"list", "--id=100"}, "--id needs a number from 1 to 99"},
      {{"list", "--port", "1", "--id"}, "--id needs a number from 1 to 99"},
      {{"scan", "--ids", "5-3"}, "--ids needs IDs from 1 to 99, such as 1-20 or 1,5,12"},
      // The value is the next argument, whatever it looks like.
      {{"scan", "--ids", "--json"}, "--ids needs IDs from 1 to 99, such as 1-20 or 1,5,12"},
      {{"scan", "--wait=9"}, "--wait needs milliseconds from 10 to 10000"},
      {{"restore", "a.kxb", "--protected"}, "--protected needs ask, overwrite, skip or stop"},
      {{"restore", "a.kxb", "--protected=maybe"},
       "--protected needs ask, overwrite, skip or stop, not \"maybe\""},
      {{"restore", "a.kxb", "--snapshot="}, "--snapshot needs the file to write it into"},
      {{"verify", "a.kxb", "--program", "51"}, "--program needs a program number from 00 to 50"},
      {{"report", "d", "--metrics"}, "--metrics needs the file to write them into"},
      {{"backup", "--all-ids=yes", "d"}, "--all-ids takes no value"},
      {{"restore", "a.kxb", "--delete-free=1"}, "--delete-free takes no value"},
      {{"restore", "a.kxb", "--no-snapshot="}, "--no-snapshot takes no value"},
      {{"restore", "a.kxb", "--dry-run=yes"}, "--dry-run takes no value"},
      {{"store", "a.kxb", "1", "2", "--replace=1"}, "--replace takes no value"},
      {{"show", "a.kxb", "--json=1"}, "--json takes no value"},
      {{"list", "--fast=no"}, "--fast takes no value"},
      {{"list", "--quiet=1"}, "--quiet takes no value"},
      {{"list", "--verbose=1"}, "unknown option --verbose=1 (see --help)"},
      {{"list", "-h=1"}, "unknown option -h=1 (see --help)"},
      {{"-"}, "unknown command - (see --help)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    const Result r = RunCli(row.args, dir / "config");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "d700bk-cli: " + row.err + "\n");
    EXPECT_EQ(r.out, "");
  }
  const std::string help = RunCli({"--help"}, dir / "config").out;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help=no"}, {"list", "--help"}, {"frobnicate", "-h"}}) {
    const Result r = RunCli(args, dir / "config");
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, help) << args[0];
  }
  const Result version = RunCli({"--version=2"}, dir / "config");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("d700bk-cli ", 0), 0u) << version.out;
}

// Every command --help names is one the tool knows.
TEST(CliUsage, EveryCommandOfTheHelpIsKnown) {
  TempDir dir;
  const Result help = RunCli({"--help"}, dir / "config");
  ASSERT_EQ(help.status, 0) << help.err;
  const std::size_t from = help.out.find("Commands:\n");
  ASSERT_NE(from, std::string::npos);
  const std::string section = help.out.substr(from, help.out.find("\n\n", from) - from);
  std::istringstream lines(section.substr(section.find('\n') + 1));
  int commands = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || line[2] == ' ') continue;  // a line that goes on the one before
    const std::string word = line.substr(2, line.find(' ', 2) - 2);
    // No command takes four operands: each says its own usage, and nothing is opened.
    const Result r = RunCli({word, "x", "x", "x", "x"}, dir / "config");
    EXPECT_EQ(r.status, 2) << word;
    EXPECT_NE(r.err.find("usage: d700bk-cli " + word), std::string::npos) << word << ": " << r.err;
    ++commands;
  }
  EXPECT_GT(commands, 0) << section;
}

// --help, word for word as scripts and their authors have read it (tests/cli/help.txt): the text
// is put together from the tables of commands and options, and a slip in either shows here.
TEST(CliHelp, SaysWordForWordWhatItAlwaysSaid) {
  TempDir dir;
  const Result r = RunCli({"--help"}, dir / "config");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, ReadFile(std::string(D700BK_SOURCE_DIR) + "/tests/cli/help.txt"));
}

// The words of one section of a text: from the line `heading` to the next blank line (--help) or
// the next ".SH" (the manual page), the first word of each line that `takes` picks out.
std::set<std::string> Listed(const std::string& text, const std::string& heading,
                             const std::function<std::optional<std::string>(
                                 const std::string& line, const std::string& before)>& takes) {
  std::set<std::string> words;
  std::istringstream lines(text.substr(text.find(heading) + heading.size()));
  std::string before;
  for (std::string line; std::getline(lines, line) && !line.empty() && line.rfind(".SH", 0) != 0;
       before = line) {
    if (auto word = takes(line, before)) words.insert(*word);
  }
  return words;
}

// The first word of `text`, up to a blank, a quote or "=".
std::string FirstWord(const std::string& text) {
  const std::size_t from = text.find_first_not_of(" \"");
  return text.substr(from, text.find_first_of(" \"=", from) - from);
}

// What --help lists, the manual page and the bash completion list too: a command or an option
// added to the tool's tables shows up in --help by itself, and here when it is missing there.
TEST(CliHelp, TheManualAndTheCompletionNameWhatItNames) {
  TempDir dir;
  const std::string help = RunCli({"--help"}, dir / "config").out;
  const auto helpEntry = [](const std::string& line,
                            const std::string&) -> std::optional<std::string> {
    if (line.size() < 3 || line[2] == ' ') return std::nullopt;
    return FirstWord(line);
  };
  const std::set<std::string> commands = Listed(help, "Commands:\n", helpEntry);
  std::set<std::string> options = Listed(help, "Options:\n", helpEntry);
  options.insert("--all-ids");  // listed with its command
  ASSERT_GT(commands.size(), 5u) << help;
  ASSERT_GT(options.size(), 10u) << help;

  std::string manual = ReadFile(std::string(D700BK_SOURCE_DIR) + "/dist/d700bk-cli.1.in");
  for (std::size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at)) {
    manual.erase(at, 1);
  }
  const auto manualEntry = [](const std::string& line,
                              const std::string& before) -> std::optional<std::string> {
    if (before != ".TP" || line.rfind(".B", 0) != 0) return std::nullopt;
    return FirstWord(line.substr(line.find(' ')));
  };
  EXPECT_EQ(Listed(manual, "\n.SH COMMANDS\n", manualEntry), commands);
  std::set<std::string> manualOptions = Listed(manual, "\n.SH OPTIONS\n", manualEntry);
  manualOptions.erase("backup");  // backup --all-ids, listed among the options too
  manualOptions.insert("--all-ids");
  EXPECT_EQ(manualOptions, options);

  const std::string completion =
      ReadFile(std::string(D700BK_SOURCE_DIR) + "/dist/d700bk-cli.bash-completion");
  const auto words = [&completion](const std::string& list) {
    const std::size_t from = completion.find(list + "=\"") + list.size() + 2;
    std::istringstream in(completion.substr(from, completion.find('"', from) - from));
    std::set<std::string> out;
    for (std::string word; in >> word;) out.insert(FirstWord(word));
    return out;
  };
  EXPECT_EQ(words("local commands"), commands);
  std::set<std::string> completed = words("local options");
  completed.insert("--");  // nothing to complete
  EXPECT_EQ(completed, options);
}

// Every status the tool ends with is in --help, for a script's author to test against.
TEST(CliHelp, NamesEveryExitStatus) {
  TempDir dir;
  const Result r = RunCli({"--help"}, dir / "config");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t from = r.out.find("Exit status:");
  ASSERT_NE(from, std::string::npos) << r.out;
  const std::string paragraph = r.out.substr(from, r.out.find("\n\n", from) - from);
  for (const char* status : {" 0 ", " 1 ", " 2 ", " 3 ", " 130 ", " 143 "}) {
    std::string words = paragraph;
    std::replace(words.begin(), words.end(), '\n', ' ');
    std::replace(words.begin(), words.end(), ';', ' ');
    EXPECT_NE(words.find(status), std::string::npos) << status << " in\n" << paragraph;
  }
}

}  // namespace
