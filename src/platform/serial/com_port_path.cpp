#include "platform/serial/com_port_path.h"

namespace serial {

std::string ComPortPath(int n, const profile::File* profileFile) {
  return ComPortPath(n, profileFile, profile::ProcessEnvironment());
}

std::string ComPortPath(int n, const profile::File* profileFile, const profile::EnvLookup& env) {
  const std::string name = "COM" + std::to_string(n);
  if (auto fromEnv = env("D700BK_" + name); fromEnv && !fromEnv->empty()) return *fromEnv;
  if (profileFile != nullptr) {
    std::string fromFile = profileFile->GetProfileString("COM_PORTS", name, "");
    if (!fromFile.empty()) return fromFile;
  }
  return "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace serial
