#include "platform/serial/com_port_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

TEST(ComPortPath, EnvironmentThenSettingsFileThenTtyS) {
  std::string folder = (std::filesystem::path(::testing::TempDir()) / "comXXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/d700bk.INI";
  std::ofstream(path) << "[com_ports]\ncom1=/dev/ttyUSB0\nCOM2=/dev/from-file\nCOM3=\n";
  const profile::File file(path);

  const std::map<std::string, std::string> env = {{"D700BK_COM2", "/dev/from-env"},
                                                  {"D700BK_COM4", ""}};
  auto lookup = [&env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    int n;
    const profile::File* file;
    const char* expected;
  } cases[] = {
      {1, &file, "/dev/ttyUSB0"},   // names compare without regard to case
      {2, &file, "/dev/from-env"},  // the environment beats the file
      {3, &file, "/dev/ttyS2"},     // empty in the file: not configured
      {4, &file, "/dev/ttyS3"},     // empty in the environment: not configured
      {1, nullptr, "/dev/ttyS0"},   // no settings file at all
      {2, nullptr, "/dev/from-env"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serial::ComPortPath(c.n, c.file, lookup), c.expected) << "COM" << c.n;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
