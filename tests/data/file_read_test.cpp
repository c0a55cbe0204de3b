// Reading a whole file: only regular files, never waiting, and the reason when it cannot be done.
#include "data/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ReadWholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/d700bk-read-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

TEST_F(ReadWholeFileTest, ReadsARegularFileAndRefusesEverythingElseWithItsReason) {
  std::ofstream(dir + "/backup.kxb", std::ios::binary) << std::string("KXR\0bytes", 9);
  ASSERT_EQ(::mkdir((dir + "/folder.kxb").c_str(), 0755), 0);
  // Opening a FIFO for reading would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo((dir + "/fifo.kxb").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("backup.kxb", (dir + "/link.kxb").c_str()), 0);

  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir + "/backup.kxb", ""},
      {dir + "/link.kxb", ""},
      {dir + "/missing.kxb", "No such file or directory"},
      {dir + "/folder.kxb", "Is a directory"},
      {dir + "/fifo.kxb", "not a regular file"},
      {"/dev/null", "not a regular file"},
  };
  for (const auto& c : cases) {
    std::string bytes = "untouched";
    EXPECT_EQ(data::ReadWholeFile(c.path, bytes), c.reason) << c.path;
    EXPECT_EQ(bytes, c.reason.empty() ? std::string("KXR\0bytes", 9) : "untouched") << c.path;
  }
}

// Runs only as an ordinary user (test.sh runs it once more as one): root reads any file.
TEST_F(ReadWholeFileTest, UnreadableFileGivesItsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads unreadable files";
  const std::string path = dir + "/secret.kxb";
  std::ofstream(path) << "KXR-D700BUVER1.00\n";
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  std::string bytes;
  EXPECT_EQ(data::ReadWholeFile(path, bytes), "Permission denied");
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
