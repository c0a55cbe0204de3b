/*
 * Runs the save functions against real files in a temporary folder made afresh for each test. The
 * tests compare the error number a save returns, the bytes then in the target and the list of
 * names in the folder, so a temporary file left behind counts as a failure just as lost content
 * does. Failures the disk would not give on demand come from a FileCalls whose single steps are
 * replaced, while permission failures come from real modes and are skipped for root. The later
 * tests cover the clearing away of dead saves' temporary files and WriteNewFile, which must not
 * replace an existing name.
 */
#include "data/file_write.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    // mkdtemp writes the final name over the X's in place, so it needs the writable buffer, and
    // dir is set only once the folder exists.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // unlink does not remove directories, so a test that makes a subfolder must rmdir it itself or
  // the folder stays behind.
  void TearDown() override {
    for (const std::string& name : Entries()) ::unlink((dir + "/" + name).c_str());
    ::rmdir(dir.c_str());
  }
  // Hidden names are included, since temporary names may begin with a dot. The order is whatever
  // readdir gives, so a test that expects several names sorts them or compares only the count.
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
  // A missing file reads as "", the same as an empty one.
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
  // The old content is far longer than the 9 new bytes, so a save that wrote over the file without
  // shortening it would leave a tail of 'o'.
  Put(target, std::string(5000, 'o'));
  ::chmod(target.c_str(), 0640);
  ::symlink("a.kxb", (dir + "/link.kxb").c_str());
  // The explicit length 9 (3 + 1 + 5) carries the zero byte along; a plain literal would end at
  // "new".
  ASSERT_EQ(data::ReplaceFile(dir + "/link.kxb", std::string("new\0bytes", 9)), 0);
  EXPECT_EQ(Content(target), std::string("new\0bytes", 9));
  struct stat st;
  // lstat looks at the link itself, to show that the rename did not put a regular file in its
  // place; the stat below follows the link's target name for the mode.
  ASSERT_EQ(::lstat((dir + "/link.kxb").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries().size(), 2u) << "no temporary file left";
}

TEST_F(ReplaceFileTest, NameAsLongAsTheFolderAllowsCanBeSaved) {
  // 250 + 4 makes 254 bytes, one under the 255 that common file systems allow, so a temporary name
  // that merely added to the target's name would be too long.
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
  // The first call takes 4096 of the 100000 bytes, which makes the save come back for the rest,
  // and the second call fails. The counter lives outside the lambda and is set back to 0 before
  // each case.
  cases[0].calls.write = [&writes](int fd, const void* b, std::size_t n) -> ssize_t {
    if (writes++ == 0) return ::write(fd, b, n < 4096 ? n : 4096);
    errno = ENOSPC;
    return -1;
  };
  cases[1] = {"write takes nothing", {}, ENOSPC};
  // A write that returns 0 sets no errno, so the save itself has to turn it into ENOSPC instead of
  // trying forever.
  cases[1].calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  cases[2] = {"sync fails", {}, EIO};
  cases[2].calls.fsync = [](int) { return errno = EIO, -1; };
  cases[3] = {"close fails", {}, EDQUOT};
  // The descriptor is really closed so that the test leaks none, and errno is set afterwards so
  // that the real close cannot change it.
  cases[3].calls.close = [](int fd) {
    ::close(fd);
    return errno = EDQUOT, -1;
  };
  cases[4] = {"rename fails", {}, EXDEV};
  // By now the temporary file is complete, and it must still be removed.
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
  // This half needs no permissions and so comes before the root check.
  EXPECT_EQ(data::ReplaceFile(dir + "/missing/a.kxb", "x"), ENOENT);
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string target = dir + "/a.kxb";
  Put(target, "old");
  ::chmod(dir.c_str(), 0555);
  // Mode 0555 forbids new names in the folder, so no temporary file can be made. The mode is put
  // back below, or TearDown could not empty the folder.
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
    // A rename needs write permission on the folder only, so this EACCES has to come from a look
    // at the target's own mode, also when it is reached through the link.
    EXPECT_EQ(data::ReplaceFile(path, "new"), EACCES) << path;
    EXPECT_EQ(Content(target), "old");
    EXPECT_EQ(Entries().size(), 2u) << "no temporary file left";
  }
  ::chmod(target.c_str(), 0644);
  EXPECT_EQ(data::ReplaceFile(target, "new"), 0) << "writable again";
  EXPECT_EQ(Content(target), "new");
}

// A process that has ended, and whose number nobody has taken since.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and buffered output the child inherited from the test program.
  if (child == 0) ::_exit(0);
  // Until it is waited for, an ended child remains a zombie that holds its number and would still
  // look like a running process.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A save killed before its rename (kill -9) leaves its temporary file; the next save into the
// folder takes away such files of processes that are gone, and only those.
TEST_F(ReplaceFileTest, ASaveRemovesTheTemporaryFilesOfKilledSavesAndNothingElse) {
  const pid_t gone = EndedProcess();
  const std::string left = data::TemporaryName(dir + "/a.kxb", gone, 0);
  const std::string leftOfAnother = data::TemporaryName(dir + "/b.kxd", gone, 3);
  // The save of a process that runs (the one that started this test) is in progress.
  const std::string running = data::TemporaryName(dir + "/a.kxb", ::getppid(), 0);
  for (const std::string& path : {left, leftOfAnother, running}) Put(path, "half a file");
  // Names that are not ones a save makes here, with the same process number.
  const std::string own = NameOf(left);
  // The tail of a real temporary name from its marker on; the last entry below keeps it up to the
  // final dash and puts a letter where a number belongs.
  const std::string host = own.substr(own.find(".d700bk-"));
  const std::string pid = std::to_string(gone);
  const std::vector<std::string> others = {
      ".a.kxb." + pid + ".0.tmp",                   // another program's pattern
      ".a.kxb.d700bk-elsewhere-" + pid + "-0.tmp",  // a save on another machine
      own.substr(1),                                // not hidden
      own + "~",
      ".a.kxb" + host.substr(0, host.rfind('-')) + "-x.tmp",
  };
  for (const std::string& name : others) Put(dir + "/" + name, "not ours");
  // A folder and a symbolic link with fully matching names must stay too: only regular files are
  // taken away.
  const std::string folder = data::TemporaryName(dir + "/c.kxb", gone, 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string link = data::TemporaryName(dir + "/d.kxb", gone, 0);
  ASSERT_EQ(::symlink("a.kxb", link.c_str()), 0);

  ASSERT_EQ(data::ReplaceFile(dir + "/a.kxb", "new"), 0);
  // Nine names remain: the five others, the running save's file, the folder, the link and the
  // saved file. Only left and leftOfAnother are gone, the second although it belonged to a
  // different target.
  std::vector<std::string> expected = others;
  for (const std::string& path : {running, folder, link}) expected.push_back(NameOf(path));
  expected.push_back("a.kxb");
  std::vector<std::string> entries = Entries();
  std::sort(entries.begin(), entries.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(Content(dir + "/a.kxb"), "new");
  ::rmdir(folder.c_str());
}

// A new file is written whole, and nothing that has the name is ever replaced.
TEST_F(ReplaceFileTest, ANewFileReplacesNothing) {
  const std::string path = dir + "/snap.kxb";
  ASSERT_EQ(data::WriteNewFile(path, "first"), 0);
  EXPECT_EQ(Content(path), "first");
  ::symlink("nowhere.kxb", (dir + "/dangling.kxb").c_str());
  ::symlink("snap.kxb", (dir + "/link.kxb").c_str());
  ::mkdir((dir + "/folder.kxb").c_str(), 0755);
  // The dangling link is the subtle case: a check that follows links would find nothing there and
  // take the name as free.
  for (const char* name : {"snap.kxb", "dangling.kxb", "link.kxb", "folder.kxb"}) {
    EXPECT_EQ(data::WriteNewFile(dir + "/" + name, "second"), EEXIST) << name;
  }
  EXPECT_EQ(Content(path), "first");
  EXPECT_FALSE(Content(dir + "/nowhere.kxb") == "second") << "the link led nowhere, and still does";
  EXPECT_EQ(Entries().size(), 4u) << "no temporary file left";
  ::rmdir((dir + "/folder.kxb").c_str());
}

}  // namespace
