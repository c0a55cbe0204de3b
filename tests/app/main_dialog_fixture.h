// A fresh world for main-dialog scenarios: a TestHost, the process state, an unconnected line, a
// settings file and a folder for backup files, all in a temporary folder of the test's own.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "support/memory_device.h"
#include "support/test_host.h"

namespace testing_support {

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/d700bk-app-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    state.profilePath = dir + "/d700bk.INI";
  }
  void TearDown() override {
    dialog.reset();
    RemoveTree(dir);
  }

  app::MainDialogServices Services() {
    return {device, [](int n) { return "/dev/null-com" + std::to_string(n); },
            [this] { return dir; }, fileCalls};
  }
  // Builds the main dialog and opens it the way DoModal would, without a loop of its own.
  app::CBackupDlg& Open() {
    dialog = std::make_unique<app::CBackupDlg>(host, state, Services());
    host.Open(*dialog);
    return *dialog;
  }
  win::Control& Item(int id) { return dialog->Item(id); }

  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static void RemoveTree(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + name;
        if (e->d_type == DT_DIR) {
          RemoveTree(child);
        } else {
          ::unlink(child.c_str());
        }
      }
      ::closedir(d);
    }
    ::rmdir(path.c_str());
  }

  std::string dir;
  TestHost host;
  app::ProcessState state;
  serial::MemoryDevice device;
  data::FileCalls fileCalls;
  std::unique_ptr<app::CBackupDlg> dialog;
};

}  // namespace testing_support
