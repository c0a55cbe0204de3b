#include "data/file_write.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/d700bk-write-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    for (const std::string& name : Entries()) ::unlink((dir + "/" + name).c_str());
    ::rmdir(dir.c_str());
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(d);
    }
    return names;
  }
  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string dir;
};

TEST_F(ReplaceFileTest, ReplacesTheWholeFileKeepingModeAndLinks) {
  const std::string target = dir + "/a.kxb";
  Put(target, std::string(5000, 'o'));
  ::chmod(target.c_str(), 0640);
  ::symlink("a.kxb", (dir + "/link.kxb").c_str());
  ASSERT_EQ(data::ReplaceFile(dir + "/link.kxb", std::string("new\0bytes", 9)), 0);
  EXPECT_EQ(Content(target), std::string("new\0bytes", 9));
  struct stat st;
  ASSERT_EQ(::lstat((dir + "/link.kxb").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries().size(), 2u) << "no temporary file left";
}

TEST_F(ReplaceFileTest, NameAsLongAsTheFolderAllowsCanBeSaved) {
  const std::string target = dir + "/" + std::string(250, 'n') + ".kxb";
  ASSERT_EQ(data::ReplaceFile(target, "bytes"), 0);
  EXPECT_EQ(Content(target), "bytes");
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(ReplaceFileTest, AnyFailingStepKeepsTheOldFileAndReportsIt) {
  const std::string target = dir + "/a.kxb";
  const std::string big(100000, 'n');
  struct Case {
    const char* what;
    data::FileCalls calls;
    int error;
  };
  int writes = 0;
  std::vector<Case> cases(5);
  cases[0] = {"disk full after the first part", {}, ENOSPC};
  cases[0].calls.write = [&writes](int fd, const void* b, std::size_t n) -> ssize_t {
    if (writes++ == 0) return ::write(fd, b, n < 4096 ? n : 4096);
    errno = ENOSPC;
    return -1;
  };
  cases[1] = {"write takes nothing", {}, ENOSPC};
  cases[1].calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  cases[2] = {"sync fails", {}, EIO};
  cases[2].calls.fsync = [](int) { return errno = EIO, -1; };
  cases[3] = {"close fails", {}, EDQUOT};
  cases[3].calls.close = [](int fd) {
    ::close(fd);
    return errno = EDQUOT, -1;
  };
  cases[4] = {"rename fails", {}, EXDEV};
  cases[4].calls.rename = [](const char*, const char*) { return errno = EXDEV, -1; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writes = 0;
    Put(target, "old content");
    EXPECT_EQ(data::ReplaceFile(target, big, c.calls), c.error);
    EXPECT_EQ(Content(target), "old content");
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.kxb"});
  }
}

TEST_F(ReplaceFileTest, UnwritableFolderIsReported) {
  EXPECT_EQ(data::ReplaceFile(dir + "/missing/a.kxb", "x"), ENOENT);
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string target = dir + "/a.kxb";
  Put(target, "old");
  ::chmod(dir.c_str(), 0555);
  EXPECT_EQ(data::ReplaceFile(target, "new"), EACCES);
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(Content(target), "old");
}

// Runs only as an ordinary user (test.sh runs it once more as one): root may write any file.
TEST_F(ReplaceFileTest, ReadOnlyTargetIsKeptAndReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  const std::string target = dir + "/a.kxb";
  Put(target, "old");
  ::chmod(target.c_str(), 0444);
  ::symlink("a.kxb", (dir + "/link.kxb").c_str());
  for (const std::string& path : {target, dir + "/link.kxb"}) {
    EXPECT_EQ(data::ReplaceFile(path, "new"), EACCES) << path;
    EXPECT_EQ(Content(target), "old");
    EXPECT_EQ(Entries().size(), 2u) << "no temporary file left";
  }
  ::chmod(target.c_str(), 0644);
  EXPECT_EQ(data::ReplaceFile(target, "new"), 0) << "writable again";
  EXPECT_EQ(Content(target), "new");
}

}  // namespace
