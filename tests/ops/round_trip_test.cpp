// A back-up taken from one processor and restored into another: the desk session that moves a
// rack's programs to a second rack. One main dialog, one line; between the back-up and the restore
// the cable goes from the first processor to the second, which holds other programs, some of them
// protected. Afterwards the second processor holds what the first held, and a back-up of it gives
// the very file the first one gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "ops/download.h"
#include "ops/restore.h"
#include "platform/serial/device.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::OpsTest;
using testing_support::SameProgram;
namespace idc = app::idc;

constexpr int kOverwriteDialog = 130;
constexpr int kOverwriteAllButton = 1005;

// The serial line as the dialog sees it, plugged into one of several simulated processors: every
// call goes to the device the cable is in now. Re-plugged only while the port is closed.
class Cable : public serial::Device {
 public:
  explicit Cable(serial::Device& first) : to_(&first) {}
  void PlugInto(serial::Device& device) {
    EXPECT_FALSE(to_->IsOpen()) << "the cable moves only while the port is closed";
    to_ = &device;
  }

  int Open(const std::string& path) override { return to_->Open(path); }
  bool IsOpen() const override { return to_->IsOpen(); }
  int SetEventMaskRxChar() override { return to_->SetEventMaskRxChar(); }
  int SetQueueSizes(std::size_t rx, std::size_t tx) override { return to_->SetQueueSizes(rx, tx); }
  int Purge(unsigned flags) override { return to_->Purge(flags); }
  int GetSettings(serial::LineSettings& out) override { return to_->GetSettings(out); }
  int SetSettings(const serial::LineSettings& s) override { return to_->SetSettings(s); }
  int RaiseDtr() override { return to_->RaiseDtr(); }
  int ClearError(serial::LineStatus& out) override { return to_->ClearError(out); }
  long Read(char* buffer, std::size_t count) override { return to_->Read(buffer, count); }
  long Write(const char* data, std::size_t count) override { return to_->Write(data, count); }
  int Close() override { return to_->Close(); }
  int LastError() const override { return to_->LastError(); }
  std::string Path() const override { return to_->Path(); }

 private:
  serial::Device* to_;
};

// The second rack: every slot holds a program of its own, five of them protected (two where the
// first rack has none, so their deletion lifts the protection first), another current program,
// the fixed program recall-locked, its own device information and a locked panel.
sim::Model SecondRack() {
  sim::Model m = sim::FullModel(1);
  for (int i = 2; i <= sim::kLastSlot; ++i) {
    m.slots[i] = sim::MakeProgram(i + 100, "Rack B " + std::to_string(i), "Second rack.");
    m.slots[i].number = static_cast<std::uint8_t>(i);
  }
  for (int slot : {2, 5, 8, 12, 41}) m.slots[slot].overwriteAllowed = 0;
  m.slots[1].recallLock = 0xff;
  m.slots[0] = m.slots[30];
  m.deviceInfo = sim::Pad("Rack B / front of house", sim::kDeviceInfoLength);
  m.panelLock = 'D';
  return m;
}

class RoundTrip : public OpsTest {
 protected:
  app::CBackupDlg& OpenOnCable() {
    app::MainDialogServices services{cable,
                                     [](int n) { return "/dev/sim-com" + std::to_string(n); },
                                     [this] { return dir; },
                                     {}};
    dialog = std::make_unique<app::CBackupDlg>(host, state, services);
    host.Open(*dialog);
    return *dialog;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // "Back up (all) >>", OK on the notice, `path` in the save dialog, OK on the completion.
  void BackUpAllInto(const std::string& path) {
    host.OnMessage(ops::kBackUpAllNotice, win::IDOK);
    host.OnFileDialog(path);
    host.OnMessage("Completed", win::IDOK);
    Item(idc::BackUpAll).UserClick();
    RunUntilIdle();
    ASSERT_TRUE(host.ScriptDone()) << host.Report("the back-up did not end with its file");
  }
  void Disconnect() {
    host.OnDialog(kDisconnectDialog, [](win::CDialog& d) { d.Item(win::IDOK).UserClick(); });
    Item(idc::Disconnect).UserClick();
    RunUntilIdle();
    ASSERT_EQ(state.CurrentDeviceId, 0);
  }

  // `processor` (the fixture's) is the first rack; `device` its end of the cable.
  sim::Processor second{SecondRack()};
  sim::SimDevice secondDevice{second, [this] { return host.NowMs(); }};
  Cable cable{device};
};

TEST_F(RoundTrip, ABackUpRestoredIntoAnotherProcessorLeavesItHoldingTheSameAndBacksUpTheSame) {
  const sim::Model first = processor.model();
  app::CBackupDlg& d = OpenOnCable();
  AnswerConnect(-1, 0);
  PressConnect();
  ASSERT_EQ(state.CurrentDeviceId, 1);
  const std::string backup = File("first rack.kxb");
  BackUpAllInto(backup);
  ASSERT_EQ(Read(backup), testing_support::BackupOf(first)) << "the file holds the first rack";
  Disconnect();

  cable.PlugInto(secondDevice);
  host.OnFileDialog(backup);
  Item(idc::FileOpen).UserClick();
  host.RunScript();
  AnswerConnect(-1, 0);
  PressConnect();
  ASSERT_EQ(state.CurrentDeviceId, 1);
  ASSERT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
  second.ClearLog();

  // The first question is at program 02 (protected here, in use in the file): "overwrite all"
  // answers 05 and 12 too. The delete question comes at 08, the first program the file does not
  // hold; OK answers every later one, protected 41 included.
  std::vector<std::string> asked;
  host.OnMessage(ops::kRestoreNotice, win::IDOK);
  host.OnDialog(kOverwriteDialog, [&](win::CDialog& dlg) {
    asked.push_back(dlg.Item(1011).GetWindowText() + "|" + dlg.Item(1012).GetWindowText());
    dlg.Item(kOverwriteAllButton).UserClick();
  });
  host.OnMessage("This data Dalete OK?", win::IDOK);
  host.OnMessage(ops::kRestoringCompleted, win::IDOK);
  const std::size_t messagesBefore = host.Messages().size();
  Item(idc::RestoreAll).UserClick();
  RunUntilIdle();

  ASSERT_TRUE(host.ScriptDone()) << host.Report("the restore did not ask and end as expected");
  EXPECT_EQ(asked,
            (std::vector<std::string>{"Overwrite data No.      [ 02 ]|Overwrite data Name [ " +
                                      sim::Pad("Rack B 2", sim::kNameLength) + " ]"}));
  std::vector<std::string> shown;
  for (std::size_t i = messagesBefore; i < host.Messages().size(); ++i) {
    shown.push_back(host.Messages()[i].text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{ops::kRestoreNotice, ops::kDeleteQuestion,
                                             ops::kRestoringCompleted}));

  const sim::Model& now = second.model();
  for (int i = 0; i <= sim::kLastSlot; ++i) {
    if (i == 1) continue;  // the fixed program: only its recall lock goes across
    EXPECT_TRUE(SameProgram(now.slots[i], first.slots[i])) << "slot " << i;
  }
  EXPECT_EQ(now.slots[1].recallLock, first.slots[1].recallLock);
  EXPECT_EQ(now.deviceInfo, first.deviceInfo);
  EXPECT_EQ(now.panelLock, first.panelLock);
  // Every protected program of the second rack was lifted before it was written or deleted.
  std::vector<std::string> lifted;
  for (const sim::FrameRecord& r : second.log()) {
    if (r.command == "pprt") lifted.push_back(std::to_string(r.slot) + ":" + r.frame.substr(7));
  }
  EXPECT_EQ(lifted, (std::vector<std::string>{"2:E", "5:E", "8:E", "12:E", "41:E"}));

  // The screen shows the second rack holding the first rack's programs (ExpectedLines reads the
  // fixture's processor, the first rack), and the window is ready for the next job.
  EXPECT_EQ(Item(idc::DeviceList).Lines(), ExpectedLines(51));
  EXPECT_EQ(d.sequenceRunning, 0);
  EXPECT_TRUE(Item(idc::DeviceList).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::BackUpAll).IsWindowEnabled());

  // Backed up again, the second rack gives the first rack's file, byte for byte.
  const std::string again = File("second rack.kxb");
  BackUpAllInto(again);
  EXPECT_EQ(Read(again), Read(backup));
}

}  // namespace
