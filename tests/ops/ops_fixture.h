// A fresh world for the device operations: the real main dialog, opened in a TestHost, on a line
// to the simulated processor in virtual time, with its settings file in a folder of the test's own.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"

namespace testing_support {

class OpsTest : public ::testing::Test {
 protected:
  static constexpr int kConnectDialog = 174;
  static constexpr int kDisconnectDialog = 175;

  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/d700bk-ops-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    state.profilePath = dir + "/d700bk.INI";
  }
  // The folder goes with everything a test wrote into it.
  void TearDown() override {
    dialog.reset();
    std::filesystem::remove_all(dir);
  }
  // A file in the test's folder.
  std::string File(const std::string& name) const { return dir + "/" + name; }

  app::CBackupDlg& Open() {
    app::MainDialogServices services{device,
                                     [](int n) { return "/dev/sim-com" + std::to_string(n); },
                                     [this] { return dir; },
                                     {},
                                     portLabel};
    dialog = std::make_unique<app::CBackupDlg>(host, state, services);
    host.Open(*dialog);
    return *dialog;
  }
  win::Control& Item(int id) { return dialog->Item(id); }

  // The operator answers the Connect dialog with port entry `portIndex` and ID entry `idIndex`
  // (-1: leave as preselected) and presses OK.
  Step& AnswerConnect(int portIndex, int idIndex) {
    return host.OnDialog(kConnectDialog, [portIndex, idIndex](win::CDialog& d) {
      if (portIndex >= 0) d.Item(1248).UserChoose(portIndex);
      if (idIndex >= 0) d.Item(1246).UserClickLine(idIndex);
      d.Item(win::IDOK).UserClick();
    });
  }
  // Presses "Connect" and waits until the dialog and whatever it started have come to rest.
  void PressConnect() {
    Item(app::idc::Connect).UserClick();
    RunUntilIdle();
  }
  // Until no window has a timer armed and no sequence holds the guard: every chain has come to
  // rest, whatever its timers are.
  // Connected to the processor (its list read), then the backup file `bytes` opened as the PC
  // side; the processor's log is empty.
  app::CBackupDlg& ConnectedThenOpened(const std::string& bytes) {
    app::CBackupDlg& d = Open();
    AnswerConnect(-1, 0);
    PressConnect();
    const std::string path = dir + "/pc.kxb";
    std::ofstream(path, std::ios::binary) << bytes;
    host.OnFileDialog(path);
    Item(app::idc::FileOpen).UserClick();
    RunUntilIdle();
    processor.ClearLog();
    return d;
  }
  void RunUntilIdle() {
    host.RunUntil([this] { return host.Timers().empty() && !dialog->guard.Busy(); });
  }

  // The frames the processor received, as "hello", "pinfget 05" ...
  std::vector<std::string> Frames() const {
    std::vector<std::string> out;
    for (const sim::FrameRecord& r : processor.log()) {
      char slot[16] = "";
      if (r.slot >= 0) std::snprintf(slot, sizeof slot, " %02d", r.slot);
      out.push_back(r.command + slot);
    }
    return out;
  }
  // What list 1004 must show for slot `i` of the simulated processor.
  std::string ExpectedLine(int i) const {
    char number[8];
    std::snprintf(number, sizeof number, " %02d :", i);
    const sim::Slot& s = processor.model().slots[static_cast<size_t>(i)];
    if (!s.used) return std::string(number) + " ( not used )";
    return std::string(number) + (s.recallLock ? " L :" : "   :") +
           (s.IsProtected() ? " P :" : "   :") + s.name;
  }
  std::vector<std::string> ExpectedLines(int count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(ExpectedLine(i));
    return lines;
  }

  std::string dir;
  TestHost host;
  sim::Processor processor{sim::DemoModel(1)};
  sim::SimDevice device{processor, [this] { return host.NowMs(); }};
  app::ProcessState state;
  std::function<std::string(int)> portLabel;  // what the machine's COM ports lead to
  std::unique_ptr<app::CBackupDlg> dialog;
};

}  // namespace testing_support
