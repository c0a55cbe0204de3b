/*
 * Chooses and prepares the place for a snapshot file without writing the file itself.
 * FreeSnapshotPath builds a name from line, ID and time, MakeFoldersFor creates the folders above
 * it, and CannotWriteSnapshot gives the reason a path cannot be used.
 */
#include "app/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ops/link_session.h"
#include "ops/texts.h"

namespace app {

std::string SnapshotFolder(const profile::EnvLookup& env) {
  return profile::BaseFolder(env, "XDG_STATE_HOME", ".local/state") + "/d700bk/snapshots";
}

std::string FreeSnapshotPath(const std::string& folder, const std::string& line, int deviceId,
                             std::time_t now) {
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = folder + "/" + line + ops::FormatNumber("_ID-%02d-", deviceId) + stamp;
  std::string path = base + ".kxb";
  struct stat st {};
  // lstat does not follow links, so even a dangling link counts as a taken name.
  for (int n = 2; ::lstat(path.c_str(), &st) == 0; ++n) {
    path = base + "-" + std::to_string(n) + ".kxb";
  }
  return path;
}

bool MakeFoldersFor(const std::string& path, std::string& why) {
  // The search starts at 1 to skip a leading slash. "/a/b/c.kxb" makes "/a", then "/a/b"; the last
  // part is never made.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      why = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

std::optional<std::string> CannotWriteSnapshot(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    return path + (S_ISDIR(st.st_mode) ? ": is a directory" : ": exists") +
           " (a snapshot never replaces a file)";
  }
  // ENOENT can also mean a missing folder, so the folder is checked next.
  if (errno != ENOENT) return path + ": " + std::strerror(errno);
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // Creating a file needs both write and search permission on its folder, judged by the effective
  // user.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return folder + ops::kNotAWritableFolder;
  }
  return std::nullopt;
}

}  // namespace app
