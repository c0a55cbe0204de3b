#include "data/file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace data {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a save really replaces: the target of a symbolic link, so the link survives.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

constexpr char kMarker[] = ".d700bk-";
constexpr char kEnd[] = ".tmp";

// This machine's name as it goes into a temporary file's name: a folder shared by two machines
// holds the temporary files of both, and a process number means something on its own machine
// only.
std::string HostTag() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "host";
  std::string tag;
  for (const char* c = name; *c != '\0' && tag.size() < 32; ++c) {
    const bool plain =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    tag += plain ? *c : '_';
  }
  return tag.empty() ? "host" : tag;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 10 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// The process that made temporary file `name` of this machine, from its name; 0 when the name is
// not one that TemporaryName makes here.
pid_t MakerOf(const std::string& name, const std::string& host) {
  const std::size_t endSize = sizeof kEnd - 1;
  if (name.size() < 2 + endSize || name[0] != '.' ||
      name.compare(name.size() - endSize, endSize, kEnd) != 0) {
    return 0;
  }
  const std::string rest = name.substr(0, name.size() - endSize);
  const std::string mark = kMarker + host + "-";
  const std::size_t at = rest.rfind(mark);
  if (at == std::string::npos || at == 0) return 0;
  const std::string numbers = rest.substr(at + mark.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string::npos || !AllDigits(numbers.substr(0, dash)) ||
      !AllDigits(numbers.substr(dash + 1))) {
    return 0;
  }
  const long pid = std::strtol(numbers.substr(0, dash).c_str(), nullptr, 10);
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes from `folder` the temporary files that saves of this user on this machine left behind
// when they were killed before their rename (kill -9, a power cut): files named as TemporaryName
// names them, whose process is gone. A file of a process that still runs is its save in
// progress; anything else in the folder is not ours to touch.
void RemoveLeftTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string host = HostTag();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const pid_t maker = MakerOf(name, host);
    if (maker == 0 || maker == ::getpid()) continue;
    // EPERM: the process runs, as another user.
    if (::kill(maker, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    ::unlinkat(::dirfd(dir), name.c_str(), 0);
  }
  ::closedir(dir);
}

// Creates a temporary file next to `target`; O_EXCL makes a name that is taken fail, not clobber.
int CreateTemporary(const std::string& target, std::string& tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = TemporaryName(target, ::getpid(), attempt);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Puts the finished temporary file at `target` only when no name `target` exists: in one step
// where the file system can (RENAME_NOREPLACE), else as a second name that is then the only one
// (a hard link cannot replace either).
int PutInPlaceOfNothing(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

int Write(const std::string& path, std::string_view bytes, const FileCalls& calls, bool replace) {
  auto doWrite = calls.write ? calls.write : [](int fd, const void* b, std::size_t n) {
    return ::write(fd, b, n);
  };
  auto doSync = calls.fsync ? calls.fsync : [](int fd) { return ::fsync(fd); };
  auto doClose = calls.close ? calls.close : [](int fd) { return ::close(fd); };
  auto doRename = calls.rename ? calls.rename
                  : replace    ? [](const char* from, const char* to) { return ::rename(from, to); }
                               : PutInPlaceOfNothing;

  // A new file goes in place of nothing: a symbolic link there is a name that exists.
  const std::string target = replace ? ResolveTarget(path) : path;
  struct stat there;
  if (!replace && ::lstat(target.c_str(), &there) == 0) return EEXIST;
  // The rename needs only the folder's permission; a file its owner made read-only, or another
  // user's file, must still stay as it is. Asked of the kernel with the effective ids, as an
  // open for writing would be: that counts ACLs, read-only mounts and root's right to write
  // anything, which the mode bits and owner alone do not show.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return errno;
  }
  RemoveLeftTemporaries(FolderOf(target));
  std::string tempPath;
  const int fd = CreateTemporary(target, tempPath);
  if (fd < 0) return errno != 0 ? errno : EIO;

  int error = 0;
  auto fail = [&](int err) {
    if (error == 0) error = err != 0 ? err : EIO;
  };

  struct stat existing;
  if (replace && ::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = doWrite(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error would loop for ever; treat it as a full disk.
      fail(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (error == 0 && doSync(fd) != 0) fail(errno);
  // close is called once whatever happened; its failure (deferred write errors on some file
  // systems) means the data may not be there.
  if (doClose(fd) != 0) fail(errno);
  if (error == 0 && doRename(tempPath.c_str(), target.c_str()) != 0) fail(errno);
  if (error != 0) {
    ::unlink(tempPath.c_str());
    return error;
  }
  // The rename is done; syncing the folder makes it survive a crash. A failure here cannot undo
  // the replacement, so it is not reported.
  const int dirFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return 0;
}

}  // namespace

std::string TemporaryName(const std::string& target, pid_t pid, int attempt) {
  const std::size_t slash = target.rfind('/');
  // Only a prefix of the name: the suffix added here must not push a long, legal name past the
  // file system's limit.
  const std::string base =
      (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 64);
  return FolderOf(target) + "/." + base + kMarker + HostTag() + "-" + std::to_string(pid) + "-" +
         std::to_string(attempt) + kEnd;
}

int ReplaceFile(const std::string& path, std::string_view bytes, const FileCalls& calls) {
  return Write(path, bytes, calls, true);
}

int WriteNewFile(const std::string& path, std::string_view bytes, const FileCalls& calls) {
  return Write(path, bytes, calls, false);
}

bool CanOpenForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace data
