// A PC side made from a model of the simulated processor, opened through File-Open, and a
// processor to restore it into: the world of the restore scenarios.
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "sim/model.h"
#include "tests/ops/ops_fixture.h"

namespace testing_support {

// The backup file a processor holding `model` gives, written from the model itself: the header,
// "--" and program 00, one line for each program 01-50 whose own number is its slot, the
// panel-lock and the device-information sections.
inline std::string BackupOf(const sim::Model& model) {
  std::string out = "KXR-D700BUVER1.00\n--" + sim::DataPayload(model.slots[0]) + "\n";
  for (int i = 1; i <= sim::kLastSlot; ++i) {
    const sim::Slot& s = model.slots[i];
    if (s.used && s.number == i) out += sim::DataPayload(s) + "\n";
  }
  out += "PanelLock Information\n";
  out += model.panelLock == 'E' ? "Panel Lock = No\n" : "Panel Lock = Yes\n";
  out += "Device Information\n" + sim::Pad(model.deviceInfo, sim::kDeviceInfoLength);
  return out;
}

// Whether two slots hold the same program: everything a backup carries.
inline ::testing::AssertionResult SameProgram(const sim::Slot& a, const sim::Slot& b) {
  if (a.used != b.used) return ::testing::AssertionFailure() << "used " << a.used << " " << b.used;
  if (!a.used) return ::testing::AssertionSuccess();
  if (sim::DataPayload(a) != sim::DataPayload(b)) {
    return ::testing::AssertionFailure()
           << sim::DataPayload(a).substr(0, 60) << " / " << sim::DataPayload(b).substr(0, 60);
  }
  return ::testing::AssertionSuccess();
}

class RestoreTest : public OpsTest {
 protected:
  // The main dialog, the PC side read from `bytes`, connected to the processor (list read).
  // `incomplete`: the file ends early, and its warning is answered.
  app::CBackupDlg& OpenWith(const std::string& bytes, bool incomplete = false) {
    app::CBackupDlg& d = Open();
    const std::string path = dir + "/pc.kxb";
    std::ofstream(path, std::ios::binary) << bytes;
    host.OnFileDialog(path);
    if (incomplete) host.OnMessage("This file is incomplete", win::IDOK);
    Item(app::idc::FileOpen).UserClick();
    host.RunScript();
    AnswerConnect(-1, 0);
    Item(app::idc::Connect).UserClick();
    RunUntilIdle();
    processor.ClearLog();
    return d;
  }
  // "<< Restore (all)  ", OK on its notice, then what `answers` queues for the questions of the
  // run, and OK on the message that ends it; returns when the run has come to rest.
  void RunRestore(const std::function<void()>& answers = {}) {
    host.OnMessage("It will take a few minutes", win::IDOK);
    if (answers) answers();
    host.OnAnyMessage(win::IDOK);
    Item(app::idc::RestoreAll).UserClick();
    RunUntilIdle();
  }
  // What the restore must send for a PC side where every program is written: data, re-read.
  static std::vector<std::string> ProgramFrames(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) {
      char n[8];
      std::snprintf(n, sizeof n, "%02d", i);
      out.push_back(std::string(i == 1 ? "rcallr " : "pdatset ") + n);
      out.push_back(std::string("pinfget ") + n);
    }
    return out;
  }
};

}  // namespace testing_support
