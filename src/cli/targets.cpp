/*
 * Judges from file metadata alone whether a save could go through; nothing is opened, created or
 * changed. A single path is first followed through its symbolic links, then judged by the file
 * found there and its folder, or by the folder alone when no file exists yet. A set of back-ups
 * has its folder checked once, then those of its names that are already taken. The first problem
 * found is returned as text for the user.
 */
#include "cli/targets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ops/texts.h"

namespace cli {

namespace {

// "a.kxb" gives ".", "/x/a.kxb" gives "/x". A slash at index 0 is a case of its own, since cutting
// there would leave an empty name instead of "/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// On a refusal errno still holds the reason, which CannotReplace puts into its message.
bool MayWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::optional<std::string> CannotMakeFilesIn(const std::string& folder) {
  struct stat st {};
  // Making an entry in a folder takes both write and search permission, hence W_OK with X_OK.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return folder + ops::kNotAWritableFolder;
  }
  return std::nullopt;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

// The file a save of `path` replaces: the end of a chain of symbolic links, as the writer finds it.
std::string Resolved(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  // A link whose end does not exist stays as `path`; CannotReplace then gets ENOENT and judges the
  // folder the link itself is in.
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

std::optional<std::string> CannotReplace(const std::string& path) {
  if (path.empty()) return std::string("an empty file name");
  const std::string target = Resolved(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    // Not there yet: the folder decides. Any other reason (a part of the path that is a file,
    // one this user may not search) is said as the system says it.
    if (errno != ENOENT) return path + ": " + std::strerror(errno);
    return CannotMakeFilesIn(FolderOf(target));
  }
  if (!S_ISREG(st.st_mode)) return path + ": " + KindOf(st.st_mode);
  if (!MayWrite(target)) {
    return path + ": this user may not replace it (" + std::strerror(errno) + ")";
  }
  // An existing, writable file is not enough: the save replaces it, so its folder must take new
  // files too.
  return CannotMakeFilesIn(FolderOf(target));
}

std::string BackupPathIn(const std::string& folder, const std::string& prefix, int id) {
  char name[16];
  std::snprintf(name, sizeof name, "ID-%02d.kxb", id);
  // One trailing slash is dropped: "/b/" with prefix "x-" and ID 3 gives "/b/x-ID-03.kxb". The
  // size test also keeps back() off an empty string.
  return (folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1)
                                                    : folder) +
         "/" + prefix + name;
}

std::optional<std::string> CannotBackUpInto(const std::string& folder, const std::string& prefix,
                                            const std::vector<int>& ids) {
  if (auto problem = CannotMakeFilesIn(folder)) return problem;
  for (const int id : ids) {
    const std::string path = BackupPathIn(folder, prefix, id);
    struct stat st {};
    // lstat sees the name itself, so a dangling link counts as taken and is checked. A free name
    // needs no more than the folder check above.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (auto problem = CannotReplace(path)) return problem;
  }
  return std::nullopt;
}

}  // namespace cli
