// A file that d700bk-cli is to write and cannot is refused before the processor is asked for
// anything: with the reason, exit status 2, and not a frame on the line (d700sim's log stays
// empty), rather than after a download of all 51 programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"

namespace {

using clitest::ReadFile;
using clitest::WriteFile;

// Each row is one refused command: `prepare` fills the folder, `args` go to the program, and
// `says` has to equal the whole of its error output, so a message is written out to its last line
// feed.
struct TargetRow {
  // Becomes the end of the test's name, so it has to be unique among the rows and made of letters,
  // digits and underscores.
  const char* name;
  // What the test's folder holds before the run.
  void (*prepare)(const std::string& dir);
  std::vector<std::string> args;  // {dir} and {link} stand for the test's own
  std::string says;
  bool rootMayWrite = false;  // root writes where the mode bits say no: the row needs another user
};

// Makes missing parents too: `night/ID-05.kxb` creates `night` and, inside it, a folder with the
// name of a backup file.
void Folder(const std::string& path) { std::filesystem::create_directories(path); }

// The snapshot row creates no a.kxb to restore, and the expected message is still about the
// snapshot: its target is judged before the absence of that file matters.
const TargetRow kRows[] = {
    {"ABackupIntoAFolder",
     [](const std::string& d) { Folder(d + "/night"); },
     {"backup", "{dir}/night"},
     "d700bk-cli: {dir}/night: is a directory\n"},
    {"ABackupOntoAFifo",
     [](const std::string& d) { ::mkfifo((d + "/pipe.kxb").c_str(), 0644); },
     {"backup", "{dir}/pipe.kxb"},
     "d700bk-cli: {dir}/pipe.kxb: is a FIFO, not a regular file\n"},
    {"AProgramFileOntoALinkToAFolder",
     [](const std::string& d) {
       // The message names the link while the reason describes the folder behind it, so the check
       // has to follow links.
       Folder(d + "/night");
       std::filesystem::create_directory_symlink(d + "/night", d + "/p.kxd");
     },
     {"save-program", "5", "{dir}/p.kxd"},
     "d700bk-cli: {dir}/p.kxd: is a directory\n"},
    {"ASnapshotIntoAFolder",
     [](const std::string& d) { Folder(d + "/night"); },
     {"restore", "{dir}/a.kxb", "--protected=skip", "--snapshot", "{dir}/night"},
     "d700bk-cli: no snapshot: {dir}/night: is a directory (a snapshot never replaces a file): the "
     "restore was not begun (--no-snapshot restores without)\n"},
    {"ABackupBelowAFile",
     [](const std::string& d) { WriteFile(d + "/a.kxb", "a file"); },
     {"backup", "{dir}/a.kxb/b.kxb"},
     "d700bk-cli: {dir}/a.kxb/b.kxb: Not a directory\n"},
    {"ABackupOfAllIdsIntoAFile",
     [](const std::string& d) { WriteFile(d + "/night", "a file"); },
     {"backup", "--all-ids", "{dir}/night", "--ids", "1,5"},
     "d700bk-cli: {dir}/night: not a folder this user may write into\n"},
    // The IDs are known only after the scan: every name one of them would be saved under is
    // looked at before it.
    {"ABackupOfAllIdsOverAFolderNamedForAnId",
     [](const std::string& d) { Folder(d + "/night/ID-05.kxb"); },
     {"backup", "--all-ids", "{dir}/night/", "--ids", "1,5"},
     "d700bk-cli: {dir}/night/ID-05.kxb: is a directory\n"},
    {"ABackupOfAllIdsOfTwoLinesOverAFolderNamedForOne",
     [](const std::string& d) { Folder(d + "/night/com_ID-01.kxb"); },
     {"backup", "--all-ids", "{dir}/night", "--ids", "1", "--port", "{dir}/ttyUSB9"},
     "d700bk-cli: {dir}/night/com_ID-01.kxb: is a directory\n"},
    {"ABackupOverAReadOnlyFile",
     [](const std::string& d) {
       // The text goes in before the mode drops to 0444, because an ordinary user could not write
       // it afterwards. The folder stays writable, so the refusal rests on the file's own mode.
       WriteFile(d + "/a.kxb", "the old backup");
       ::chmod((d + "/a.kxb").c_str(), 0444);
     },
     {"backup", "{dir}/a.kxb"},
     "d700bk-cli: {dir}/a.kxb: this user may not replace it (Permission denied)\n",
     true},
    {"AProgramFileIntoAReadOnlyFolder",
     [](const std::string& d) {
       // The folder is left empty, so it can still be removed through its writable parent although
       // its own mode is 0555.
       Folder(d + "/night");
       ::chmod((d + "/night").c_str(), 0555);
     },
     {"save-program", "5", "{dir}/night/p.kxd"},
     "d700bk-cli: {dir}/night: not a folder this user may write into\n",
     true},
    {"ABackupOfAllIdsOverAReadOnlyFileOfAnId",
     [](const std::string& d) {
       // ID 5 lies inside the range 1-9, so the range has to be expanded into names before the
       // read-only file can be noticed.
       Folder(d + "/night");
       WriteFile(d + "/night/ID-05.kxb", "the old backup");
       ::chmod((d + "/night/ID-05.kxb").c_str(), 0444);
     },
     {"backup", "--all-ids", "{dir}/night", "--ids", "1-9"},
     "d700bk-cli: {dir}/night/ID-05.kxb: this user may not replace it (Permission denied)\n",
     true},
};

// googletest finds this overload by the argument's type and prints the row's name in a failure
// instead of the bytes of the struct.
void PrintTo(const TargetRow& row, std::ostream* os) { *os << row.name; }

class Targets : public ::testing::TestWithParam<TargetRow> {
 protected:
  // The arguments and the expected message both pass through here, so they agree on a folder whose
  // name is known only at run time.
  std::string Expanded(std::string text) const {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.path},
                                     std::pair<std::string, std::string>{"{link}", link}}) {
      // The search restarts at the beginning after each replacement, so a value must not contain
      // its own key, or the loop would not end.
      for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  }

  // Declared before `link`, which is built from it: members are initialised in the order of their
  // declaration.
  clitest::TempDir dir;
  const std::string link = dir / "com";
};

TEST_P(Targets, AreRefusedBeforeTheFirstFrame) {
  const TargetRow& row = GetParam();
  // Checked before the simulator is started, so a skipped row costs nothing.
  if (row.rootMayWrite && ::geteuid() == 0) {
    GTEST_SKIP() << "root writes read-only files and folders; test.sh runs this row as another "
                    "user";
  }
  // A local object, so it is destroyed at the end of the body, before the fixture removes the
  // folder that holds its link and log.
  clitest::Simulator sim(link, dir / "frames.log", {"--ids", "1,5", "--baud", "1000000"});
  ASSERT_TRUE(sim.Ready()) << sim.Banner();
  row.prepare(dir.path);
  const std::string before = ReadFile(dir / "a.kxb");

  std::vector<std::string> args;
  for (const std::string& a : row.args) args.push_back(Expanded(a));
  // Appended after the row's own arguments. The row that already gives a port therefore runs with
  // two lines, and the link's name `com` supplies the first part of `com_ID-01.kxb`.
  args.insert(args.end(), {"--port", link, "--fast"});
  const clitest::Result r = clitest::RunCli(args, dir / "config", std::chrono::seconds(60));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, Expanded(row.says));
  EXPECT_EQ(ReadFile(dir / "frames.log"), "") << "the processor was asked nothing";
  // `before` was read after the preparation, so this shows that the refused run left an existing
  // a.kxb as the row had made it.
  EXPECT_EQ(ReadFile(dir / "a.kxb"), before);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Targets, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
