// What a script reads of d700bk-cli besides the files: its standard output and error, and the
// exit status when either cannot be written (a full disk, a pipe whose reader has gone); --quiet;
// progress in a log; and "--", after which a word that begins with "-" is a file's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/model.h"
#include "tests/cli/cli_support.h"
#include "tests/ops/restore_fixture.h"

namespace {

using clitest::Placement;
using clitest::ReadFile;
using clitest::Result;
using clitest::WriteFile;
using testing_support::BackupOf;

// Where a stream of d700bk-cli goes.
enum class Into { Test, FullDisk, GonePipe };

// The descriptor a stream goes to, open until the child has started; none for Into::Test, which
// the test reads back.
class Destination {
 public:
  explicit Destination(Into into) {
    if (into == Into::FullDisk) fd_ = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    int ends[2];
    if (into == Into::GonePipe && ::pipe2(ends, O_CLOEXEC) == 0) {
      ::close(ends[0]);  // nobody will ever read it
      fd_ = ends[1];
    }
  }
  ~Destination() {
    if (fd_ >= 0) ::close(fd_);
  }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

class Output : public ::testing::Test {
 protected:
  void StartSimulator(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--baud", "1000000"});
    sim_ = std::make_unique<clitest::Simulator>(link, dir / "frames.log", args);
    ASSERT_TRUE(sim_->Ready()) << "d700sim did not come up: " << sim_->Banner();
  }
  // {dir} and {link} in `args` stand for the test's own.
  std::vector<std::string> Expanded(std::vector<std::string> args) const {
    for (std::string& a : args) {
      for (const auto& [key, value] :
           std::map<std::string, std::string>{{"{dir}", dir.path}, {"{link}", link}}) {
        if (const std::size_t at = a.find(key); at != std::string::npos) {
          a.replace(at, key.size(), value);
        }
      }
    }
    return args;
  }
  Result Run(const std::vector<std::string>& args, const Placement& placement = {}) {
    return clitest::RunCli(Expanded(args), dir / "config", std::chrono::seconds(120), placement);
  }
  std::string Frames() const { return ReadFile(dir / "frames.log"); }

  clitest::TempDir dir;
  const std::string link = dir / "com";
  std::unique_ptr<clitest::Simulator> sim_;
};

// --- standard output or error that cannot be written ---

struct OutputRow {
  const char* name;
  bool simulated;
  std::vector<std::string> args;
  Into output;
  Into errors;
  int status;
  std::string says;          // on standard error, when the test reads it
  std::string printed = "";  // on standard output, when the test reads it
};

const OutputRow kOutputRows[] = {
    {"AFileShownOntoAFullDisk",
     false,
     {"show", "{dir}/a.kxb"},
     Into::FullDisk,
     Into::Test,
     2,
     "d700bk-cli: standard output: No space left on device\n"},
    {"AFileShownAsJsonIntoAPipeNobodyReads",
     false,
     {"show", "{dir}/a.kxb", "--json"},
     Into::GonePipe,
     Into::Test,
     2,
     "d700bk-cli: standard output: Broken pipe\n"},
    {"TheHelpOntoAFullDisk",
     false,
     {"--help"},
     Into::FullDisk,
     Into::Test,
     2,
     "d700bk-cli: standard output: No space left on device\n"},
    // "They differ" is an answer, not a failure: the lines that say how did not arrive.
    {"TwoBackupsThatDifferComparedOntoAFullDisk",
     false,
     {"diff", "{dir}/a.kxb", "{dir}/b.kxb"},
     Into::FullDisk,
     Into::Test,
     2,
     "d700bk-cli: standard output: No space left on device\n"},
    // Nothing was written to standard error: that it could not have been is no failure.
    {"AFileShownWithAFullDiskForMessages",
     false,
     {"show", "{dir}/a.kxb"},
     Into::Test,
     Into::FullDisk,
     0,
     "",
     "Slot  Number"},
    {"TheListOntoAFullDisk",
     true,
     {"list", "--port", "{link}", "--id", "1", "--fast"},
     Into::FullDisk,
     Into::Test,
     2,
     "d700bk-cli: standard output: No space left on device\n"},
    {"TheListWithItsProgressOntoAFullDisk",
     true,
     {"list", "--port", "{link}", "--id", "1", "--fast"},
     Into::Test,
     Into::FullDisk,
     2,
     "",
     " 50 :"},
    {"AScanIntoAPipeNobodyReads",
     true,
     {"scan", "--port", "{link}", "--ids", "1", "--wait", "300"},
     Into::GonePipe,
     Into::Test,
     2,
     "d700bk-cli: standard output: Broken pipe\n"},
    // The line that failed failed first: its status is the run's.
    {"AScanOntoAFullDiskAfterALineFailed",
     true,
     {"scan", "--port", "{link}", "--port", "{dir}/ttyUSB9", "--ids", "1", "--wait", "300"},
     Into::FullDisk,
     Into::Test,
     1,
     "d700bk-cli: standard output: No space left on device\n"},
};

void PrintTo(const OutputRow& row, std::ostream* os) { *os << row.name; }

class OutputFails : public Output, public ::testing::WithParamInterface<OutputRow> {};

TEST_P(OutputFails, EndsWithTheStatusOfTheFirstFailureAndSaysWhy) {
  const OutputRow& row = GetParam();
  if (row.simulated) StartSimulator();
  WriteFile(dir / "a.kxb", BackupOf(sim::DemoModel(1)));
  WriteFile(dir / "b.kxb", BackupOf(sim::RackModels(sim::DemoModel(1), {1, 5})[1]));
  const Destination output(row.output), errors(row.errors);
  ASSERT_TRUE((row.output == Into::Test) != (output.fd() >= 0));
  ASSERT_TRUE((row.errors == Into::Test) != (errors.fd() >= 0));
  const Result r = Run(row.args, {"", output.fd(), errors.fd()});
  EXPECT_EQ(r.status, row.status) << r.err;
  EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(row.printed), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  if (row.simulated && row.args[0] == "list") {
    EXPECT_NE(Frames().find("bye"), std::string::npos) << "the processor was told goodbye";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStream, OutputFails, ::testing::ValuesIn(kOutputRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- standard streams the tool was started without ---

TEST_F(Output, AClosedStandardStreamIsNeverTheSerialLine) {
  StartSimulator();
  const struct {
    const char* closed;
    Placement placement;
  } cases[] = {
      {"standard output", {"", clitest::kClosed, -1}},
      {"standard error", {"", -1, clitest::kClosed}},
      {"both", {"", clitest::kClosed, clitest::kClosed}},
  };
  for (const auto& c : cases) {
    const Result r = Run({"list", "--port", "{link}", "--id", "1", "--fast"}, c.placement);
    EXPECT_EQ(r.status, 0) << c.closed << ": " << r.err;
    // Whatever the tool printed reached the processor as characters between the frames.
    const std::string frames = Frames();
    EXPECT_EQ(frames.find("stray"), std::string::npos) << c.closed << ":\n" << frames;
    EXPECT_NE(frames.find("bye"), std::string::npos) << c.closed << ": the goodbye went out";
    WriteFile(dir / "frames.log", "");
  }
}

// --- --quiet ---

TEST_F(Output, QuietSaysNothingOfARunThatWentWellAndWhatWentWrongOfOneThatDidNot) {
  StartSimulator();
  const std::string file = dir / "a.kxb";
  WriteFile(file, "last night's file");
  // The notice, the question whether to replace the file, progress, "Completed.": none of it.
  const Result backup = Run({"backup", file, "--port", "{link}", "--id", "1", "--fast", "--quiet"});
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.err, "");
  EXPECT_EQ(ReadFile(file), BackupOf(sim::DemoModel(1)));

  // A box of the window that says what failed, and the tool's own word on it.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  for (const Case& c : {
           Case{{"list", "--id", "7"}, "Cannot connect KXR-D700(ID=7)\n"},
           Case{{"restore", file, "--protected=stop", "--id", "1", "--snapshot", dir / "snap.kxb"},
                "d700bk-cli: the restore stopped at protected program 02 (--protected=stop)\n"
                "d700bk-cli: programs 02-50, the device information, the panel lock and the "
                "current program were not restored\n"
                "d700bk-cli: to undo the restore, put back what ID 01 held before: d700bk-cli "
                "restore " +
                    dir / "snap.kxb" + " --port " + link +
                    " --id 01 --protected=overwrite --delete-free\n"},
       }) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--port", "{link}", "--fast", "--quiet"});
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, c.says) << "nothing but what went wrong";
  }
}

// --- progress in a log ---

// A count line of the progress: "Backing up ID 01: 31/51".
struct CountLine {
  std::string label;
  int done = 0, total = 0;
};

std::vector<CountLine> CountLines(const std::string& err) {
  std::vector<CountLine> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.rfind(": "), slash = line.rfind('/');
    if (colon == std::string::npos || slash == std::string::npos || slash < colon) continue;
    CountLine c{line.substr(0, colon)};
    std::istringstream numbers(line.substr(colon + 2));
    char separator = 0;
    std::string rest;
    if ((numbers >> c.done >> separator >> c.total) && separator == '/' && !(numbers >> rest)) {
      lines.push_back(c);
    }
  }
  return lines;
}

TEST_F(Output, WithoutATerminalProgressIsALineAtTheStartAtEachTenthAndAtTheEndOfEachRun) {
  StartSimulator();
  const Result r = Run({"backup", dir / "a.kxb", "--port", "{link}", "--id", "1", "--fast"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<CountLine> lines = CountLines(r.err);
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CountLine& c = lines[i];
    const bool first = i == 0 || lines[i - 1].label != c.label;
    if (first) {
      labels.push_back(c.label);
      EXPECT_LT(c.done * 10 / c.total, 1) << c.label << " begins near 0: " << c.done;
      continue;
    }
    const CountLine& before = lines[i - 1];
    EXPECT_TRUE(c.done * 10 / c.total > before.done * 10 / before.total || c.done == c.total)
        << c.label << ": " << before.done << " then " << c.done << "\n"
        << r.err;
    EXPECT_NE(c.done, before.done) << c.label << ": the same line twice";
    const bool last = i + 1 == lines.size() || lines[i + 1].label != c.label;
    if (last) {
      EXPECT_EQ(c.done, c.total) << c.label << " ends at its end";
    }
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Reading the program list", "Backing up ID 01"}))
      << r.err;
  EXPECT_LE(lines.size(), 2u * 11u) << r.err;
}

// --- "--" ---

TEST_F(Output, AfterTwoDashesEveryWordIsTheCommandOrAnOperand) {
  WriteFile(dir / "--fast", BackupOf(sim::DemoModel(1)));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string printed, says;
  };
  for (const Case& c : {
           Case{{"show", "--", "--fast"}, 0, "File: --fast\n", ""},
           Case{{"show", "--", "-x.kxb"}, 2, "", "File not found!\n-x.kxb: No such file"},
           Case{{"show", "-x.kxb"}, 2, "", "d700bk-cli: unknown option -x.kxb"},
           // The command, too; and a second "--" is a word like any other.
           Case{{"--", "show", "--"}, 2, "", "File not found!\n--: No such file"},
           Case{{"show", "--", "--fast", "--json"}, 2, "", "usage: d700bk-cli show FILE.kxb"},
       }) {
    const Result r = Run(c.args, {dir.path});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }

  // The options before "--" still count, and the file is written under the name given.
  StartSimulator();
  const Result saved =
      Run({"save-program", "--port", "{link}", "--id", "1", "--fast", "--", "5", "-vocal.kxd"},
          {dir.path});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(ReadFile(dir / "-vocal.kxd"),
            "KXR-D700VER1.10\n" + sim::DataPayload(sim::DemoModel(1).slots[5]));
}

}  // namespace
