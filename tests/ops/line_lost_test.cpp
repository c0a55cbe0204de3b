// A line that goes away in the middle of a run (an adapter pulled out): the run's own message,
// then the reason, and a window that is at rest again.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/backup_dlg.h"
#include "link/serial_port.h"
#include "ops/download.h"
#include "ops/restore.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::BackupOf;
namespace idc = app::idc;

// The simulated line, and a switch that unplugs it: from then on nothing is read or written and
// the device says why, as a serial adapter that has gone does.
class UnpluggableDevice : public serial::Device {
 public:
  explicit UnpluggableDevice(serial::Device& line) : line_(line) {}
  void Unplug() { lost_ = ENODEV; }

  int Open(const std::string& path) override { return line_.Open(path); }
  bool IsOpen() const override { return line_.IsOpen(); }
  int SetEventMaskRxChar() override { return line_.SetEventMaskRxChar(); }
  int SetQueueSizes(std::size_t rx, std::size_t tx) override { return line_.SetQueueSizes(rx, tx); }
  int Purge(unsigned flags) override { return line_.Purge(flags); }
  int GetSettings(serial::LineSettings& out) override { return line_.GetSettings(out); }
  int SetSettings(const serial::LineSettings& s) override { return line_.SetSettings(s); }
  int RaiseDtr() override { return line_.RaiseDtr(); }
  int ClearError(serial::LineStatus& out) override { return line_.ClearError(out); }
  long Read(char* buffer, std::size_t count) override {
    return lost_ != 0 ? -1 : line_.Read(buffer, count);
  }
  long Write(const char* data, std::size_t count) override {
    return lost_ != 0 ? -1 : line_.Write(data, count);
  }
  int Close() override { return line_.Close(); }
  int LastError() const override { return lost_ != 0 ? lost_ : line_.LastError(); }
  std::string Path() const override { return line_.Path(); }
  int LineLost() const override { return IsOpen() ? lost_ : 0; }

 private:
  serial::Device& line_;
  int lost_ = 0;
};

class LineLost;

struct LostCase {
  const char* name;
  // Starts the run on the window (from the connect on).
  void (LineLost::*start)(app::CBackupDlg&);
  int unplugAtFrame;  // frames the processor has received when the adapter is pulled out
  std::string message;
  // What the window says below the reason: for a restore, what the processor now holds of it.
  std::string below = "";
};

class LineLost : public testing_support::RestoreTest,
                 public ::testing::WithParamInterface<LostCase> {
 public:
  app::CBackupDlg& OpenUnpluggable() {
    app::MainDialogServices services{unpluggable,
                                     [](int n) { return "/dev/sim-com" + std::to_string(n); },
                                     [this] { return dir; },
                                     {}};
    dialog = std::make_unique<app::CBackupDlg>(host, state, services);
    host.Open(*dialog);
    return *dialog;
  }
  void Connect(app::CBackupDlg& d) {
    AnswerConnect(-1, 0);
    d.Item(idc::Connect).UserClick();
  }
  void BackUpAll(app::CBackupDlg& d) {
    Connect(d);
    RunUntilIdle();
    host.OnMessage(ops::kBackUpAllNotice, win::IDOK);
    d.Item(idc::BackUpAll).UserClick();
  }
  void RestoreAll(app::CBackupDlg& d) {
    for (sim::Slot& s : processor.model().slots) s.overwriteAllowed = 0xff;
    const std::string path = dir + "/lost.kxb";
    std::ofstream(path, std::ios::binary) << BackupOf(sim::FullModel(1));
    host.OnFileDialog(path);
    d.Item(idc::FileOpen).UserClick();
    host.RunScript();
    Connect(d);
    RunUntilIdle();
    host.OnMessage(ops::kRestoreNotice, win::IDOK);
    d.Item(idc::RestoreAll).UserClick();
  }

  UnpluggableDevice unpluggable{device};
};

TEST_P(LineLost, TheRunSaysWhatFailedAndWhy) {
  const LostCase& c = GetParam();
  app::CBackupDlg& d = OpenUnpluggable();
  (this->*c.start)(d);
  host.RunUntil([&] { return processor.log().size() >= static_cast<size_t>(c.unplugAtFrame); });
  unpluggable.Unplug();
  host.OnAnyMessage(win::IDOK);
  RunUntilIdle();

  const std::string why = devlink::CSerialPort::FailureReason(ENODEV, "/dev/sim-com1");
  EXPECT_EQ(host.LastMessage().text, c.message + "\n\n" + why + c.below);
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  EXPECT_EQ(d.sequenceRunning, 0);
  EXPECT_FALSE(d.guard.Busy());
  EXPECT_FALSE(host.WaitCursorShown());
}

INSTANTIATE_TEST_SUITE_P(
    DuringEveryRun, LineLost,
    ::testing::Values(LostCase{"ListRead", &LineLost::Connect, 3 + 10,
                               "Cannot connect KXR-D700(ID=1)\nThe program list stopped at "
                               "program 09 (9 of 51 read): the line has gone."},
                      LostCase{"BackUpAll", &LineLost::BackUpAll, 3 + 51 + 20,
                               "Program download Err!\nProgramNo = 20"},
                      // The connect's 3 + 51 frames, then pdatset 00 to pdatset 07; the processor
                      // has taken program 07 when the line goes, and its re-read finds no line.
                      LostCase{"RestoreAll", &LineLost::RestoreAll, 3 + 51 + 15,
                               "Program information read Err!\nProgramNo = 07",
                               "\nWritten to the processor: 00, 02, 03, 04, 05, 06, 07.\nNot "
                               "restored: programs 08 to 50."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
