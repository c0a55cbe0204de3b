/*
 * Looks up and changes single entries of an INI file, and works out the folder such a file belongs
 * in. Lookup and write share the helpers that split the text into lines and tell headers from
 * entries, so both settle on the same line for a given name. A write changes or adds one line,
 * joins the lines again and carries the result through a temporary file: write, fsync, close,
 * rename, then fsync of the folder. That order matters, since the new contents must be on disk
 * before they take over the target's name.
 */
#include "platform/profile/file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace profile {
namespace {

// Newline is absent because text is split at it before lines are trimmed; CR is included so that
// CRLF files parse like LF ones.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string Cut(std::string text) {
  if (text.size() > kMaxValueLength) text.resize(kMaxValueLength);
  return text;
}

// The section name of a header line ("[name]"), or nullopt for any other line.
std::optional<std::string> SectionName(const std::string& trimmedLine) {
  if (trimmedLine.empty() || trimmedLine[0] != '[') return std::nullopt;
  const std::size_t close = trimmedLine.find(']');
  if (close == std::string::npos) return std::nullopt;
  // The length between the brackets is close - 1: in "[Port]x" the bracket is at 5, so four
  // characters from index 1 are taken and the rest is ignored. "[]" is still a header, with an
  // empty name.
  return Trim(trimmedLine.substr(1, close - 1));
}

struct EntryLine {
  std::string name;
  std::string value;
};

// Only the first '=' separates, so "a = b=c" gives the name "a" and the value "b=c".
std::optional<EntryLine> ParseEntry(const std::string& trimmedLine) {
  if (trimmedLine.empty() || trimmedLine[0] == ';') return std::nullopt;
  const std::size_t eq = trimmedLine.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return EntryLine{Trim(trimmedLine.substr(0, eq)), Trim(trimmedLine.substr(eq + 1))};
}

// Reads the whole file. A missing file reads as empty; any other failure returns false with errno.
bool ReadWholeFile(const std::string& path, std::string& out, bool& missing) {
  out.clear();
  missing = false;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) {
      // The flag tells a missing file from an empty one, which both leave the text empty.
      missing = true;
      return true;
    }
    return false;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the reason for the failed read is kept across it.
      const int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Only the newline is removed, so a CR stays on its line. "a\n\nb\n" gives "a", "" and "b": the
// final newline adds no empty line, so repeated writes do not lengthen the file.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "x.ini" gives ".", "/x.ini" gives "/" and "/a/b" gives "/a". "." and "/" give themselves, which
// is what ends the recursion in MakeFolders.
std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p. New folders get 0700, as a configuration folder should.
bool MakeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const std::string parent = ParentFolder(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  // EEXIST counts as success because another process may create the folder between the stat above
  // and this call.
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  return false;
}

// A symlinked settings file (kept in a dotfiles repository, say) stays a symlink: the file it
// points to is the one replaced.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  // lstat examines the link itself; stat would follow it and never report a symlink.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  return path;
}

}  // namespace

File::File(std::string path, FileSystemCalls calls)
    : path_(std::move(path)), calls_(std::move(calls)) {
  // Calling an empty std::function throws, so each gap is filled here, before any write can use
  // it.
  if (!calls_.write)
    calls_.write = [](int fd, const void* d, std::size_t n) { return ::write(fd, d, n); };
  if (!calls_.fsync) calls_.fsync = [](int fd) { return ::fsync(fd); };
  if (!calls_.close) calls_.close = [](int fd) { return ::close(fd); };
  if (!calls_.rename) calls_.rename = [](const char* a, const char* b) { return ::rename(a, b); };
}

bool File::Exists() const {
  struct stat st;
  return ::stat(path_.c_str(), &st) == 0;
}

std::string File::GetProfileString(const std::string& section, const std::string& entry,
                                   const std::string& defaultValue) const {
  std::string fallback = defaultValue;
  // Leading blanks of the default stay, whereas a value from the file loses them at both ends.
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) {
    fallback.pop_back();
  }
  fallback = Cut(std::move(fallback));

  std::string text;
  bool missing = false;
  if (!ReadWholeFile(path_, text, missing) || missing) return fallback;

  const std::string sectionName = Trim(section);
  const std::string entryName = Trim(entry);
  bool inSection = false;
  bool sectionSeen = false;
  for (const std::string& line : SplitLines(text)) {
    const std::string trimmed = Trim(line);
    if (auto name = SectionName(trimmed)) {
      // Only the first section of that name counts, as with the platform's own reader.
      if (sectionSeen) break;
      inSection = SameName(*name, sectionName);
      // Both flags turn true at the matching header, so the next header of any name ends the
      // search.
      sectionSeen = inSection;
      continue;
    }
    if (!inSection) continue;
    if (auto parsed = ParseEntry(trimmed); parsed && SameName(parsed->name, entryName)) {
      // An entry with nothing after '=' returns an empty string, not the default.
      return Cut(parsed->value);
    }
  }
  return fallback;
}

bool File::WriteProfileString(const std::string& section, const std::string& entry,
                              const std::string& value) {
  auto fail = [this](int err) {
    lastError_ = err;
    return false;
  };
  // A line break in any of them would let a value (a file name, say) plant lines of its own.
  auto breaksLines = [](const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
  };
  if (breaksLines(section) || breaksLines(entry) || breaksLines(value) ||
      section.find(']') != std::string::npos || entry.find('=') != std::string::npos) {
    return fail(EINVAL);
  }

  const std::string target = ResolveTarget(path_);
  std::string text;
  bool missing = false;
  // An unreadable file must not be replaced by one that holds only the new entry.
  if (!ReadWholeFile(target, text, missing)) return fail(errno);

  std::vector<std::string> lines = SplitLines(text);
  // The first line decides the ending of the line being written; the others keep their own. A new
  // file gets plain newlines.
  const std::string cr =
      (!lines.empty() && !lines[0].empty() && lines[0].back() == '\r') ? "\r" : "";
  const std::string sectionName = Trim(section);
  const std::string entryName = Trim(entry);

  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionName(Trim(lines[i])); name && SameName(*name, sectionName)) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) {
    lines.push_back("[" + sectionName + "]" + cr);
    lines.push_back(entryName + "=" + value + cr);
  } else {
    // Last non-blank line of the section, or its header. With the header at 0, an entry at 1, a
    // blank at 2 and the next header at 3, a new entry goes in at 2, so the blank still separates
    // the sections.
    std::size_t lastContent = header;
    bool replaced = false;
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
      const std::string trimmed = Trim(lines[i]);
      if (SectionName(trimmed)) break;
      if (!trimmed.empty()) lastContent = i;
      if (auto parsed = ParseEntry(trimmed); parsed && SameName(parsed->name, entryName)) {
        // The name keeps the spelling already in the file.
        lines[i] = parsed->name + "=" + value + cr;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1),
                   entryName + "=" + value + cr);
    }
  }

  std::string contents;
  for (const std::string& line : lines) contents += line + "\n";

  const std::string folder = ParentFolder(target);
  if (!MakeFolders(folder)) return fail(errno);

  const std::size_t slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  // mkostemp fills in the X's in place, so temp then holds the real name for unlink and rename.
  std::string temp = folder + "/." + base + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);

  auto abandon = [&](int err) {
    ::unlink(temp.c_str());
    return fail(err);
  };
  struct stat old;
  // mkostemp creates the file with mode 0600, so an existing file's permission bits are copied
  // over. The mask drops the file type bits.
  if (!missing && ::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);

  std::size_t done = 0;
  // A write may take fewer bytes than asked: if 4096 of 10000 go out, the next round offers the
  // remaining 5904.
  while (done < contents.size()) {
    const ssize_t n = calls_.write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A result of 0 sets no errno, so a full disk is reported; retrying on it could loop
      // forever.
      const int err = n < 0 ? errno : ENOSPC;
      calls_.close(fd);
      return abandon(err);
    }
    done += static_cast<std::size_t>(n);
  }
  // A failed fsync may have dropped the written pages: the file is not trusted after it.
  if (calls_.fsync(fd) != 0) {
    const int err = errno;
    calls_.close(fd);
    return abandon(err);
  }
  // close can report a delayed write error, so it is checked while the old file is still in place.
  if (calls_.close(fd) != 0) return abandon(errno);
  if (calls_.rename(temp.c_str(), target.c_str()) != 0) return abandon(errno);

  // The rename is durable only once the folder is on disk too.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return fail(errno);
  const int synced = calls_.fsync(dirFd);
  const int syncErr = errno;
  ::close(dirFd);
  if (synced != 0) return fail(syncErr);
  return true;
}

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied because a later change to the environment may invalidate getenv's pointer. A variable
    // set to nothing gives an empty string, not nullopt.
    return std::string(value);
  };
}

std::string DefaultPath(const std::string& appName) {
  return DefaultPath(appName, ProcessEnvironment());
}

// With HOME "/home/u", no XDG_CONFIG_HOME and the name "Tool", the result is
// "/home/u/.config/Tool.INI".
std::string DefaultPath(const std::string& appName, const EnvLookup& env) {
  return BaseFolder(env, "XDG_CONFIG_HOME", ".config") + "/" + appName + ".INI";
}

std::string BaseFolder(const EnvLookup& env, const std::string& variable,
                       const std::string& underHome) {
  // Relative values are to be ignored, so a stray setting cannot make the files follow the
  // current directory.
  if (auto xdg = env(variable); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    std::string folder = *xdg;
    // Dropping the slash avoids a doubled one when a name is appended; the size check keeps "/"
    // itself.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  std::string home;
  if (auto h = env("HOME"); h && !h->empty()) {
    home = *h;
  } else {
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r puts the strings of the entry in this buffer, so pw_dir is copied before it goes
    // away. A user without an entry gives 0 with a null result, hence both checks.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
      home = found->pw_dir;
    }
  }
  if (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/" + underHome;
}

}  // namespace profile
