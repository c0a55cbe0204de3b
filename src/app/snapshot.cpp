#include "app/snapshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ops/link_session.h"

namespace app {

std::string DefaultSnapshotPath(int deviceId, std::time_t now, const profile::EnvLookup& env) {
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return profile::BaseFolder(env, "XDG_STATE_HOME", ".local/state") + "/d700bk/snapshots/" +
         ops::FormatNumber("ID-%02d-", deviceId) + stamp + ".kxb";
}

bool MakeFoldersFor(const std::string& path, std::string& why) {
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

}  // namespace app
