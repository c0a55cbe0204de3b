#include "data/file_write.h"

#include <fcntl.h>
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

// Creates a temporary file next to `target`; O_EXCL makes a name that is taken fail, not clobber.
int CreateTemporary(const std::string& target, std::string& tempPath) {
  const std::string folder = FolderOf(target);
  const std::size_t slash = target.rfind('/');
  // Only a prefix of the name: the suffix added here must not push a long, legal name past the
  // file system's limit.
  const std::string base =
      (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 64);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + "/." + base + "." + std::to_string(::getpid()) + "." +
               std::to_string(attempt) + ".tmp";
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

int ReplaceFile(const std::string& path, std::string_view bytes, const FileCalls& calls) {
  auto doWrite = calls.write ? calls.write : [](int fd, const void* b, std::size_t n) {
    return ::write(fd, b, n);
  };
  auto doSync = calls.fsync ? calls.fsync : [](int fd) { return ::fsync(fd); };
  auto doClose = calls.close ? calls.close : [](int fd) { return ::close(fd); };
  auto doRename = calls.rename ? calls.rename : [](const char* from, const char* to) {
    return ::rename(from, to);
  };

  const std::string target = ResolveTarget(path);
  // The rename needs only the folder's permission; a file its owner made read-only, or another
  // user's file, must still stay as it is. Asked of the kernel with the effective ids, as an
  // open for writing would be: that counts ACLs, read-only mounts and root's right to write
  // anything, which the mode bits and owner alone do not show.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return errno;
  }
  std::string tempPath;
  const int fd = CreateTemporary(target, tempPath);
  if (fd < 0) return errno != 0 ? errno : EIO;

  int error = 0;
  auto fail = [&](int err) {
    if (error == 0) error = err != 0 ? err : EIO;
  };

  struct stat existing;
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);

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

bool CanOpenForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace data
