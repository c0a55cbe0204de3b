// Which device path stands for COM n. Strongest first: the environment variable D700BK_COMn,
// entry COMn of section COM_PORTS in the settings file (only read, never written), and otherwise
// /dev/ttyS(n-1), so COM 1 is /dev/ttyS0. An empty value counts as not set.
#pragma once

#include <string>

#include "platform/profile/file.h"

namespace serial {

// `profileFile` may be null: then only the environment and the default apply.
std::string ComPortPath(int n, const profile::File* profileFile);
std::string ComPortPath(int n, const profile::File* profileFile, const profile::EnvLookup& env);

}  // namespace serial
