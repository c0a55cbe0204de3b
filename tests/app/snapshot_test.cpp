// The names of restore snapshots: one processor's earlier state must never land in a file that
// already holds another's.
#include "app/snapshot.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial/com_port_path.h"

namespace {

class SnapshotName : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/d700bk-snapshot-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    if (const char* tz = ::getenv("TZ")) oldTz = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    oldTz.empty() ? ::unsetenv("TZ") : ::setenv("TZ", oldTz.c_str(), 1);
    ::tzset();
  }
  std::string Take(const std::string& port, int id) {
    const std::string path = app::FreeSnapshotPath(dir, serial::LineName(port), id, kNow);
    std::ofstream(path) << "taken";
    return path.substr(dir.size() + 1);
  }

  static constexpr std::time_t kNow = 1798164903;  // 2026-12-25 02:15:03 UTC
  std::string dir;
  std::string oldTz;
};

TEST_F(SnapshotName, NamesTheLineTheIdAndTheTimeAndCountsOnWhenTheNameIsTaken) {
  // Two restores of ID 01 on two lines in the same second, then the first line twice more.
  EXPECT_EQ(Take("1", 1), "COM1_ID-01-20261225-021503.kxb");
  EXPECT_EQ(Take("rfc2217://rack1:4001", 1), "rfc2217_rack1_4001_ID-01-20261225-021503.kxb");
  EXPECT_EQ(Take("1", 1), "COM1_ID-01-20261225-021503-2.kxb");
  EXPECT_EQ(Take("1", 1), "COM1_ID-01-20261225-021503-3.kxb");
  EXPECT_EQ(Take("/dev/ttyUSB0", 12), "ttyUSB0_ID-12-20261225-021503.kxb");
  // A link that leads nowhere holds its name too.
  ASSERT_EQ(::symlink("nowhere", (dir + "/ttyUSB0_ID-13-20261225-021503.kxb").c_str()), 0);
  EXPECT_EQ(Take("/dev/ttyUSB0", 13), "ttyUSB0_ID-13-20261225-021503-2.kxb");
}

TEST_F(SnapshotName, AFileThatExistsOrAFolderThatTakesNoFilesIsRefused) {
  std::ofstream(dir + "/old.kxb") << "old";
  ::mkdir((dir + "/sub").c_str(), 0755);
  const struct {
    std::string path;
    std::string says;  // empty: it can be written
  } cases[] = {
      {dir + "/new.kxb", ""},
      {dir + "/old.kxb", dir + "/old.kxb: exists (a snapshot never replaces a file)"},
      {dir + "/sub", dir + "/sub: is a directory (a snapshot never replaces a file)"},
      {dir + "/missing/new.kxb", dir + "/missing: not a folder this user may write into"},
      {dir + "/old.kxb/new.kxb", dir + "/old.kxb/new.kxb: Not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::CannotWriteSnapshot(c.path).value_or(""), c.says) << c.path;
  }
}

}  // namespace
