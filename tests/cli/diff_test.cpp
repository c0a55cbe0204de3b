// d700bk-cli comparing backup files, and the bytes of what its --json prints, as a script sees
// them: the built program as a child process, its standard output, standard error and exit
// status. No processor is needed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/model.h"
#include "tests/cli/cli_support.h"
#include "tests/ops/restore_fixture.h"

namespace {

using clitest::Result;
using clitest::TempDir;
using clitest::WriteFile;
using testing_support::BackupOf;

// Only trailing spaces go: "Hall A  " is cut from index 6. For text that is all spaces or empty,
// find_last_not_of returns npos, and adding 1 wraps it to 0, so everything is erased.
std::string Trim(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Each test gets its own fixture object and so its own TempDir, which holds the compared files,
// the settings folder and the JSON handed to Python.
class CliFiles : public ::testing::Test {
 protected:
  Result Run(const std::vector<std::string>& args) {
    return clitest::RunCli(args, dir / "config", std::chrono::seconds(30));
  }
  // What python3 prints for `script` run on the JSON text `json`.
  Result Python(const char* script, const std::string& json) {
    // The name is fixed, so each call overwrites the JSON of the one before; the script finds the
    // path in sys.argv[1].
    const std::string file = dir / "out.json";
    WriteFile(file, json);
    // Without PYTHONIOENCODING the encoding of Python's output would depend on the locale, and the
    // byte comparisons of names with "é" could fail.
    clitest::Child python("python3", {"-c", script, file}, {"PYTHONIOENCODING=utf-8"});
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a Result.
    EXPECT_TRUE(python.Started());
    return python.Finish(std::chrono::seconds(30));
  }

  TempDir dir;
};

// A row that gives only five values compares against b.kxb, through the default of `second`. `out`
// must match exactly, while `err` is a part to be found; an empty `err` demands that standard
// error is empty.
struct DiffRow {
  const char* name;
  std::function<void(sim::Model&)> change;  // made to the second file's processor
  int status;
  std::string out;  // all of standard output
  std::string err;  // in standard error
  std::string second = "b.kxb";
};

TEST_F(CliFiles, DiffSaysWhichProgramsDifferAndEndsWithItsStatus) {
  const sim::Model demo = sim::DemoModel(1);
  // The expected texts below take slot 7 as in use and slot 41 as free, so a changed demo model
  // stops the test here.
  ASSERT_TRUE(demo.slots[7].used);
  ASSERT_FALSE(demo.slots[41].used);
  const std::string hall = Trim(demo.slots[7].name);
  const std::string same = "the same: 51 programs, the panel lock and the device information\n";
  const DiffRow rows[] = {
      {"ItsOwnCopy", [](sim::Model&) {}, 0, same, ""},
      {"OneProgramRenamed",
       [](sim::Model& m) { m.slots[7].name = sim::Pad("Hall B", sim::kNameLength); }, 3,
       "Program 07: name \"" + hall + "\" / \"Hall B\"\n1 of 51 programs differs\n", ""},
      {"TwoProgramsChanged",
       [](sim::Model& m) {
         // Both flags are turned to the opposite of what the demo holds, so the row yields two
         // differences whatever its values are. Here 0 makes the program protected and 0xff makes
         // it unprotected.
         m.slots[7].overwriteAllowed = m.slots[7].IsProtected() ? 0xff : 0;
         m.slots[7].recallLock = m.slots[7].recallLock != 0 ? 0 : 0xff;
         m.slots[41] = sim::MakeProgram(41, "Organ", "");
       },
       3,
       std::string("Program 07: recall lock ") +
           (demo.slots[7].recallLock != 0 ? "yes / no" : "no / yes") + "; protected " +
           (demo.slots[7].IsProtected() ? "yes / no" : "no / yes") +
           "\nProgram 41: not used / in use (Organ)\n2 of 51 programs differ\n",
       ""},
      {"ThePanelLock", [](sim::Model& m) { m.panelLock = m.panelLock == 'E' ? 'D' : 'E'; }, 3,
       std::string("Panel lock: ") + (demo.panelLock == 'E' ? "No / Yes" : "Yes / No") +
           "\nthe programs are the same; the panel lock differs\n",
       ""},
      {"AMissingFile", [](sim::Model&) {}, 2, "", "File not found!\n" + (dir / "none.kxb"),
       "none.kxb"},
      {"AFileCutOff", [](sim::Model&) {}, 2, "", "This file is incomplete", "cut.kxb"},
      {"AFileThatIsNoBackup", [](sim::Model&) {}, 2, "", "Not KXR-D700 DATA BACK UP file.",
       "notes.kxb"},
  };
  WriteFile(dir / "a.kxb", BackupOf(demo));
  // The first 3000 bytes keep the start of a real backup, so this row is told apart from
  // notes.kxb, which is no backup from its first byte.
  WriteFile(dir / "cut.kxb", BackupOf(demo).substr(0, 3000));
  WriteFile(dir / "notes.kxb", "shopping list\n");
  for (const DiffRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row keeps one row's change out of the next.
    sim::Model changed = demo;
    row.change(changed);
    WriteFile(dir / "b.kxb", BackupOf(changed));
    const Result r = Run({"diff", dir / "a.kxb", dir / row.second});
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.out, row.out);
    // Searching for an empty string succeeds at position 0, so for rows without an error text this
    // proves nothing and the check below does the work.
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    if (row.err.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

// The differences as a parser reads them, each value with its side; the paths hold "dír", the
// names a Latin-1 "é".
TEST_F(CliFiles, DiffAsJsonKeepsThePathsBytesAndReencodesTheProcessorsTexts) {
  const std::string folder = dir / "d\xc3\xadr";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  sim::Model first = sim::DemoModel(1);
  first.slots[7].name = sim::Pad("caf\xe9", sim::kNameLength);
  // Copied after the rename, so the two files differ just in the final "s" of the name and in the
  // panel lock.
  sim::Model second = first;
  second.slots[7].name = sim::Pad("caf\xe9s", sim::kNameLength);
  second.panelLock = first.panelLock == 'E' ? 'D' : 'E';
  WriteFile(folder + "/a.kxb", BackupOf(first));
  WriteFile(folder + "/b.kxb", BackupOf(second));

  const Result differ = Run({"diff", folder + "/a.kxb", folder + "/b.kxb", "--json"});
  EXPECT_EQ(differ.status, 3) << differ.err;
  const Result parsed = Python(
      "import json, sys\n"
      "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "print(d['first'], d['second'], d['same'], d['programsThatDiffer'], sep='|')\n"
      "for x in d['differences']:\n"
      "    print(x['slot'], x['what'], x['first'], x['second'], x.get('at'), sep='|')\n",
      differ.out);
  // Python also fails on output that is not valid UTF-8 or not JSON, and then there is nothing to
  // compare.
  ASSERT_EQ(parsed.status, 0) << parsed.err << differ.out;
  const char* lock = first.panelLock == 'E' ? "No|Yes" : "Yes|No";
  // Two differences but a count of 1, since the panel lock is no program; its slot is null,
  // printed as None. The name's byte e9 becomes c3 a9, while the path's c3 ad must stay: encoding
  // it again would give c3 83 c2 ad.
  EXPECT_EQ(parsed.out, folder + "/a.kxb|" + folder + "/b.kxb|False|1\n" +
                            "7|name|caf\xc3\xa9|caf\xc3\xa9s|None\n" + "None|panelLock|" + lock +
                            "|None\n");

  const Result same = Run({"diff", folder + "/a.kxb", folder + "/a.kxb", "--json"});
  EXPECT_EQ(same.status, 0) << same.err;
  const Result parsedSame = Python(
      "import json, sys\n"
      "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "print(d['same'], d['programsThatDiffer'], d['differences'], sep='|')\n",
      same.out);
  EXPECT_EQ(parsedSame.out, "True|0|[]\n") << same.out;

  // show --json names the file by the same bytes.
  const Result shown = Run({"show", folder + "/a.kxb", "--json"});
  EXPECT_NE(shown.out.find("\"file\": \"" + folder + "/a.kxb\""), std::string::npos) << shown.out;
}

// A path is the file system's bytes: a well-formed UTF-8 character is kept, every byte that is
// not part of one becomes U+FFFD, so the output stays UTF-8 that any parser takes.
TEST_F(CliFiles, JsonPathsKeepUtf8AndReplaceEveryByteThatIsNoneOfIt) {
  const std::string kReplacement = "\xef\xbf\xbd";
  // `folder` is the name's raw bytes on disk, `printed` the text expected inside the JSON string.
  // Replacement goes byte by byte: ed a0 80 would decode to U+D800, a surrogate, and gives three
  // marks; f4 90 80 80 would be 0x110000, one past the limit, and gives four. In "d\xedr" the "r"
  // does not continue the character that ed begins, so it is kept.
  const struct {
    const char* what;
    std::string folder;
    std::string printed;
  } rows[] = {
      {"two-byte character", "d\xc3\xadr", "d\xc3\xadr"},
      {"three- and four-byte characters", "\xe6\x97\xa5\xf0\x9f\x8e\xb9",
       "\xe6\x97\xa5\xf0\x9f\x8e\xb9"},
      {"a Latin-1 byte", "d\xedr", "d" + kReplacement + "r"},
      {"a character cut off", "d\xc3", "d" + kReplacement},
      {"an overlong form", "\xc0\xaf", kReplacement + kReplacement},
      {"a surrogate", "\xed\xa0\x80", kReplacement + kReplacement + kReplacement},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80",
       kReplacement + kReplacement + kReplacement + kReplacement},
      {"quote, backslash and tab", "a\"b\\c\td", "a\\\"b\\\\c\\td"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = dir / row.folder;
    // create_directory returns false for a folder that already exists, so every row needs a name
    // of its own.
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    WriteFile(folder + "/a.kxb", BackupOf(sim::DemoModel(1)));
    const Result shown = Run({"show", folder + "/a.kxb", "--json"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // Built from `printed` and not from `folder`, which still holds the unreplaced bytes; the
    // closing quote and comma pin the end of the value.
    EXPECT_NE(shown.out.find("\"file\": \"" + dir.path + "/" + row.printed + "/a.kxb\","),
              std::string::npos)
        << shown.out.substr(0, 200);
  }
}

}  // namespace
