/*
 * Exercises reading and writing INI-style files through profile::File on real files in a temporary
 * folder, and the choice of default path by profile::DefaultPath. The fixture makes a fresh folder
 * for each test; the tests put raw bytes there, call File and compare raw bytes again, so line
 * ends and untouched lines are checked along with the values. The failure test replaces single
 * system calls through profile::FileSystemCalls, then looks at the error, the old contents and
 * what is left in the folder. The default-path test touches no file and passes a lookup function
 * in place of the environment.
 */
#include "platform/profile/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters in place, so it needs a writable
    // string, and dir_ can be set only after the call.
    std::string pattern = (fs::path(::testing::TempDir()) / "profileXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The owner's rights come back first, because ReadOnlyFolderLeavesOldFile takes write
    // permission away and remove_all could not delete entries from such a folder. Errors go into a
    // variable, so cleaning up does not throw.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Replaces the whole file, which lets a loop reset it for each case. The stream is a temporary,
  // so the text is flushed and the file closed before the next statement reads it.
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Reads the bytes as they are. A missing file gives the same empty string as an empty one.
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The order of directory entries is unspecified, so a comparison is reliable only while at most
  // one entry is expected.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  fs::path dir_;
};

TEST_F(ProfileFile, LooksUpNamesIgnoringCaseAndBlanks) {
  const std::string path = PathOf("a.INI");
  Put(path,
      "Before=any section\n"
      "; [LAST_IDNo] in a comment is no header\n"
      "[LAST_IDNo]\n"
      "  lastidno  =   7  \n"
      ";LastComPort=9\n"
      "LastComPort\n"
      "\n"
      "[ Last_ComPort ]\r\n"
      "LASTCOMPORT=2\r\n"
      "Empty=\n"
      "Eq=a=b\n"
      "[LAST_IDNo]\n"
      "Second=only in the repeated section\n");
  const profile::File file(path);
  // Where a value is expected from the file, the fallback differs from it, so a failed lookup
  // shows. "Eq=a=b" is split at the first '=' only. The LAST_FILE section is absent, and its
  // fallback "/home/op  " comes back as "/home/op": trailing blanks are cut from fallbacks too.
  struct Case {
    const char* section;
    const char* entry;
    const char* fallback;
    const char* expected;
  } cases[] = {
      {"LAST_IDNo", "LastIDNo", "1", "7"},
      {"last_idno", "LASTIDNO", "1", "7"},
      {" LAST_IDNo ", " LastIDNo", "1", "7"},
      {"LAST_COMPORT", "LastComPort", "1", "2"},  // header with blanks, CRLF line ends
      {"LAST_COMPORT", "Empty", "x", ""},         // present but empty is not missing
      {"LAST_COMPORT", "Eq", "", "a=b"},
      {"LAST_IDNo", "Before", "none", "none"},  // lines before the first header belong to none
      {"LAST_IDNo", ";LastComPort", "none", "none"},
      {"LAST_IDNo", "LastComPort", "none", "none"},  // no '=': not an entry
      {"LAST_IDNo", "Second", "none", "none"},       // only the first section of a name counts
      {"LAST_FILE", "LastFile", "/home/op  ", "/home/op"},
      {"LAST_IDNo", "Missing", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file.GetProfileString(c.section, c.entry, c.fallback), c.expected)
        << c.section << "/" << c.entry;
  }
  // A file that does not exist reads like one without entries: the fallback comes back.
  EXPECT_EQ(profile::File(PathOf("absent.INI")).GetProfileString("LAST_IDNo", "LastIDNo", "1"),
            "1");
}

TEST_F(ProfileFile, WriteChangesOneLineAndKeepsEverythingElse) {
  const std::string path = PathOf("a.INI");
  Put(path,
      "; written by hand\n"
      "\n"
      "[LAST_IDNo]\n"
      "LastIDNo=3\n"
      "[LAST_FILE]\n"
      "Note without equals sign\n"
      "lastfile = /old/path\n"
      "; trailing comment\n"
      "\n"
      "[COM_PORTS]\n"
      "COM1=/dev/ttyUSB0");
  profile::File file(path);
  // The entry is matched ignoring case and keeps its old spelling, while the blanks around '=' go:
  // "lastfile = /old/path" becomes "lastfile=/new/path.kxb".
  ASSERT_TRUE(file.WriteProfileString("LAST_FILE", "LastFile", "/new/path.kxb"));
  // A new entry in an existing section lands after that section's last entry, ahead of the next
  // header.
  ASSERT_TRUE(file.WriteProfileString("LAST_IDNO", "Extra", "x"));
  // A new section goes to the end of the file. The last line there has no line end, so one has to
  // be added first or the header would be glued to the COM1 value.
  ASSERT_TRUE(file.WriteProfileString("LAST_COMPORT", "LastComPort", "2"));
  EXPECT_EQ(Get(path),
            "; written by hand\n"
            "\n"
            "[LAST_IDNo]\n"
            "LastIDNo=3\n"
            "Extra=x\n"
            "[LAST_FILE]\n"
            "Note without equals sign\n"
            "lastfile=/new/path.kxb\n"
            "; trailing comment\n"
            "\n"
            "[COM_PORTS]\n"
            "COM1=/dev/ttyUSB0\n"
            "[LAST_COMPORT]\n"
            "LastComPort=2\n");
  EXPECT_EQ(file.GetProfileString("last_file", "LASTFILE", ""), "/new/path.kxb");
}

TEST_F(ProfileFile, WriteKeepsCarriageReturnLineEnds) {
  const std::string path = PathOf("a.INI");
  Put(path, "[A]\r\nx=1\r\n");
  profile::File file(path);
  // Added lines take over the file's "\r\n", both for an entry in an old section and for a whole
  // new section.
  ASSERT_TRUE(file.WriteProfileString("A", "y", "2"));
  ASSERT_TRUE(file.WriteProfileString("B", "z", "3"));
  EXPECT_EQ(Get(path), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  EXPECT_EQ(file.GetProfileString("A", "y", ""), "2");
}

TEST_F(ProfileFile, WriteCreatesMissingFoldersAndFile) {
  const std::string path = PathOf("config/deeper/d700bk.INI");
  profile::File file(path);
  EXPECT_FALSE(file.Exists());
  ASSERT_TRUE(file.WriteProfileString("LAST_IDNo", "LastIDNo", "7"));
  EXPECT_TRUE(file.Exists());
  EXPECT_EQ(Get(path), "[LAST_IDNo]\nLastIDNo=7\n");
  // The created folder is open to its owner alone, mode 0700. The mask drops the set-ID and sticky
  // bits, which a folder may inherit from its parent.
  EXPECT_EQ(fs::status(PathOf("config")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ProfileFile, ValuesReadBackCutTo4095Characters) {
  const std::string path = PathOf("a.INI");
  profile::File file(path);
  // The limit itself, one above it and far above it. The cut happens on reading and applies to a
  // fallback as well as to a stored value.
  for (std::size_t length : {std::size_t{4095}, std::size_t{4096}, std::size_t{6000}}) {
    const std::string value(length, 'v');
    ASSERT_TRUE(file.WriteProfileString("S", "E", value));
    EXPECT_EQ(file.GetProfileString("S", "E", ""), value.substr(0, 4095)) << length;
    EXPECT_EQ(file.GetProfileString("S", "Missing", value), value.substr(0, 4095)) << length;
  }
  EXPECT_NE(Get(path).find(std::string(6000, 'v')), std::string::npos) << "written in full";
}

TEST_F(ProfileFile, RefusesTextThatWouldBreakTheLines) {
  const std::string path = PathOf("a.INI");
  const std::string before = "[LAST_FILE]\nLastFile=/old\n";
  Put(path, before);
  profile::File file(path);
  // Each case would change how the file is parsed later: a line break in a value could start a
  // section of its own, '=' in an entry name would move the split, and ']' in a section name would
  // end the header early.
  struct Case {
    const char* section;
    const char* entry;
    const char* value;
  } cases[] = {
      {"LAST_FILE", "LastFile", "/tmp/x\n[LAST_IDNo]\nLastIDNo=5"},
      {"LAST_FILE", "LastFile", "/tmp/x\r"},
      {"LAST_FILE", "Last=File", "v"},
      {"LAST]FILE", "LastFile", "v"},
      {"LAST\nFILE", "LastFile", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(file.WriteProfileString(c.section, c.entry, c.value)) << c.value;
    EXPECT_EQ(file.LastError(), EINVAL);
  }
  EXPECT_EQ(Get(path), before);
}

TEST_F(ProfileFile, FailedReplaceLeavesOldFileAndNoTemporary) {
  const std::string path = PathOf("a.INI");
  const std::string before = "[LAST_IDNo]\nLastIDNo=3\n";
  struct Case {
    const char* name;
    profile::FileSystemCalls calls;
    int expectedError;
  };
  auto failWith = [](int err) {
    return [err](auto...) {
      errno = err;
      return -1;
    };
  };
  profile::FileSystemCalls noSpace, shortThenStuck, fsyncFails, closeFails, renameFails;
  noSpace.write = [f = failWith(ENOSPC)](int, const void*, std::size_t) -> ssize_t { return f(); };
  // The first call takes a few bytes, the next ones none: a full disk seen as a short write.
  shortThenStuck.write = [calls = 0](int fd, const void* d, std::size_t n) mutable -> ssize_t {
    // After at most 4 bytes the call returns 0 and leaves errno alone, so the ENOSPC expected for
    // this case has to be supplied by File.
    return calls++ == 0 ? ::write(fd, d, n < 4 ? n : 4) : 0;
  };
  fsyncFails.fsync = [f = failWith(EIO)](int) { return f(); };
  // The descriptor is really closed so that none leaks. The error is set afterwards, because the
  // real close could overwrite errno.
  closeFails.close = [f = failWith(EIO)](int fd) {
    ::close(fd);
    return f();
  };
  renameFails.rename = [f = failWith(EXDEV)](const char*, const char*) { return f(); };
  const Case cases[] = {
      {"write", noSpace, ENOSPC},     {"short write", shortThenStuck, ENOSPC},
      {"fsync", fsyncFails, EIO},     {"close", closeFails, EIO},
      {"rename", renameFails, EXDEV},
  };
  for (const Case& c : cases) {
    Put(path, before);
    profile::File file(path, c.calls);
    EXPECT_FALSE(file.WriteProfileString("LAST_IDNo", "LastIDNo", "7")) << c.name;
    EXPECT_EQ(file.LastError(), c.expectedError) << c.name;
    EXPECT_EQ(Get(path), before) << c.name;
    // Only the original name may remain, so a temporary file left behind by any of the failures
    // shows here.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"a.INI"}) << c.name;
  }
}

TEST_F(ProfileFile, ReadOnlyFolderLeavesOldFile) {
  // Permission bits do not stop root, so the write would succeed and the expectations would not
  // hold.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string path = PathOf("a.INI");
  Put(path, "[S]\nE=old\n");
  // The folder can still be searched and read, but nothing can be created in it. The file keeps
  // its own write permission, so writing it in place would have worked; EACCES shows that a write
  // needs a new file in the folder.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  profile::File file(path);
  EXPECT_FALSE(file.WriteProfileString("S", "E", "new"));
  EXPECT_EQ(file.LastError(), EACCES);
  EXPECT_EQ(file.GetProfileString("S", "E", ""), "old");
}

TEST_F(ProfileFile, SymlinkedFileStaysALink) {
  const std::string real = PathOf("real.INI");
  const std::string link = PathOf("link.INI");
  Put(real, "[S]\nE=old\n");
  fs::create_symlink(real, link);
  ASSERT_TRUE(profile::File(link).WriteProfileString("S", "E", "new"));
  // A rename onto the link's own path would have put a plain file in its place and left real.INI
  // with the old value.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Get(real), "[S]\nE=new\n");
}

TEST(ProfileDefaultPath, FollowsXdgThenHome) {
  using Env = std::map<std::string, std::string>;
  // XDG_CONFIG_HOME counts only if it is an absolute path; empty or relative, it gives way to HOME
  // plus ".config". A slash at the end of HOME is not doubled.
  struct Case {
    Env env;
    const char* expected;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/op"}}, "/x/cfg/d700bk.INI"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/op"}}, "/home/op/.config/d700bk.INI"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/op/"}}, "/home/op/.config/d700bk.INI"},
      {{{"HOME", "/home/op"}}, "/home/op/.config/d700bk.INI"},
  };
  for (const Case& c : cases) {
    const Env env = c.env;
    auto lookup = [env](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(profile::DefaultPath("d700bk", lookup), c.expected);
  }
  // Without HOME the password database still gives an absolute home folder.
  const std::string fromPasswd =
      profile::DefaultPath("d700bk", [](const std::string&) { return std::nullopt; });
  // The home folder depends on the user who runs the test, so only the start and the end of the
  // path are checked.
  EXPECT_EQ(fromPasswd.front(), '/');
  EXPECT_TRUE(fromPasswd.ends_with("/.config/d700bk.INI")) << fromPasswd;
}

}  // namespace
