// One sequence at a time: while any chain of exchanges runs, the buttons that would start or
// disturb another are disabled and their handlers refuse; afterwards the window offers exactly
// what its enabling rules give for the state the run left.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/store_dlg.h"
#include "ops/restore.h"
#include "ops/selection.h"
#include "res/resource.h"
#include "tests/ops/ops_fixture.h"
#include "tests/ops/restore_fixture.h"

namespace {

using testing_support::OpsTest;
namespace idc = app::idc;

const std::vector<int> kGuarded = {idc::Connect,         idc::Disconnect, idc::BackUpAll,
                                   idc::SaveProgramFile, idc::RestoreAll, idc::StoreOne,
                                   idc::FileOpen,        idc::FileSaveAs};

class SequenceGuardTest;

struct GuardRow {
  const char* name;
  // Brings the window to where the sequence starts and starts it.
  std::function<void(SequenceGuardTest&, app::CBackupDlg&)> start;
  // A second start of the same sequence, as a handler or the operation itself would try it.
  std::function<void(app::CBackupDlg&)> again;
  // Which guarded buttons are enabled once the run has ended; the others are disabled.
  std::vector<int> enabledAfter;
  // The messages the run shows (each answered by `start`'s script).
  std::vector<std::string> messages = {};
};

class SequenceGuardTest : public OpsTest, public ::testing::WithParamInterface<GuardRow> {
 public:
  // Connect with the preselected port and ID 01; the list read starts.
  void Connect(app::CBackupDlg& d) {
    AnswerConnect(-1, 0);
    d.Item(idc::Connect).UserClick();
  }
  void Connected(app::CBackupDlg& d) {
    Connect(d);
    RunUntilIdle();
  }
  testing_support::TestHost& Host() { return host; }
  // File-Open of a backup file with `bytes`.
  void OpenBackup(app::CBackupDlg& d, const std::string& bytes) {
    const std::string path = dir + "/guard.kxb";
    std::ofstream(path, std::ios::binary) << bytes;
    host.OnFileDialog(path);
    d.Item(idc::FileOpen).UserClick();
    host.RunScript();
    ::unlink(path.c_str());
  }
};

const GuardRow kRows[] = {
    {"ListRead",
     [](SequenceGuardTest& t, app::CBackupDlg& d) { t.Connect(d); },
     [](app::CBackupDlg& d) { EXPECT_EQ(d.programList.StartProgramListRead(), 0); },
     {idc::Disconnect, idc::BackUpAll, idc::FileOpen}},
    {"Refresh",
     [](SequenceGuardTest& t, app::CBackupDlg& d) {
       t.Connected(d);
       d.Item(idc::DeviceList).UserFocus();  // offers "> Save as *.kxd"
       ASSERT_EQ(d.programList.StartProgramRefresh(12), 1);
     },
     [](app::CBackupDlg& d) { EXPECT_EQ(d.programList.StartProgramRefresh(13), 0); },
     {idc::Disconnect, idc::BackUpAll, idc::SaveProgramFile, idc::FileOpen}},
    {"BackUpAll",
     [](SequenceGuardTest& t, app::CBackupDlg& d) {
       t.Connected(d);
       t.Host().OnMessage(ops::kBackUpAllNotice, win::IDOK);
       t.Host().OnFileDialogCancel();  // the data stays on the PC side all the same
       d.Item(idc::BackUpAll).UserClick();
     },
     [](app::CBackupDlg& d) {
       d.download.OnBackUpAll();  // no second notice
       EXPECT_EQ(d.download.StartDownload({ops::AllPrograms(), true}, d.state.pc), 0);
     },
     {idc::Disconnect, idc::BackUpAll, idc::RestoreAll, idc::FileOpen, idc::FileSaveAs},
     {ops::kBackUpAllNotice}},
    {"SaveAsKxd",
     [](SequenceGuardTest& t, app::CBackupDlg& d) {
       t.Connected(d);
       d.Item(idc::DeviceList).UserFocus();  // offers "> Save as *.kxd"
       d.Item(idc::DeviceList).UserClickLine(5);
       t.Host().OnFileDialogCancel();
       d.Item(idc::SaveProgramFile).UserClick();
     },
     [](app::CBackupDlg& d) {
       d.Item(idc::DeviceList).UserClickLine(9);
       d.OnSaveProgramFile();  // the running selection stays
       EXPECT_EQ(d.download.Programs(), std::vector<int>{5});
       EXPECT_EQ(d.download.StartDownload({{9}}, d.state.pc), 0);
     },
     {idc::Disconnect, idc::BackUpAll, idc::SaveProgramFile, idc::FileOpen}},
    {"RestoreAll",
     [](SequenceGuardTest& t, app::CBackupDlg& d) {
       t.OpenBackup(d, testing_support::BackupOf(sim::FullModel(1)));
       t.Connected(d);
       t.Host().OnMessage(ops::kRestoreNotice, win::IDOK);
       t.Host().OnDialog(130, [](win::CDialog& q) { q.Item(1005).UserClick(); });  // all
       t.Host().OnAnyMessage(win::IDOK);
       d.Item(idc::RestoreAll).UserClick();
     },
     [](app::CBackupDlg& d) {
       d.restore.OnRestoreAll();  // no second notice
       EXPECT_EQ(d.restore.StartRestore(ops::AllPrograms()), 0);
     },
     {idc::Disconnect, idc::BackUpAll, idc::RestoreAll, idc::FileOpen, idc::FileSaveAs},
     {ops::kRestoreNotice, ops::kRestoringCompleted}},
    // The Store (1) dialog and the re-read of a slot after it are one run: refused here while the
    // dialog's slot read waits, and by the body while the re-read is on the line.
    {"StoreOne",
     [](SequenceGuardTest& t, app::CBackupDlg& d) {
       t.OpenBackup(d, testing_support::BackupOf(sim::DemoModel(1)));
       t.Connected(d);
       t.Host().OnDialog(res::IDD_STORE, [&t, &d](win::CDialog& dialog) {
         auto& store = static_cast<app::CStoreDlg&>(dialog);
         EXPECT_EQ(store.exchangeBusy, 1);
         EXPECT_TRUE(d.engine.Exchanging()) << "the slot read is on the line";
         for (int id : kGuarded) EXPECT_FALSE(d.Item(id).IsWindowEnabled()) << id;
         const size_t dialogs = t.Host().DialogsOpened().size();
         d.OnStoreOne();
         d.OnPcListDoubleClick();
         d.OnConnect();
         d.OnDisconnect();
         d.OnBackUpAll();
         d.OnRestoreAll();
         d.OnFileOpen();
         d.OnFileSaveAs();
         EXPECT_EQ(d.programList.StartProgramRefresh(3), 0);
         EXPECT_EQ(t.Host().DialogsOpened().size(), dialogs);
         t.Host().RunUntil([&store] { return store.exchangeBusy == 0; });
         store.Item(win::IDCANCEL).UserClick();
       });
       d.Item(idc::PcList).UserClickLine(7);
       d.Item(idc::StoreOne).UserClick();  // returns once the dialog has closed
     },
     [](app::CBackupDlg& d) {
       d.OnStoreOne();
       d.OnPcListDoubleClick();
     },
     {idc::Disconnect, idc::BackUpAll, idc::SaveProgramFile, idc::RestoreAll, idc::FileOpen,
      idc::FileSaveAs}},
};

TEST_P(SequenceGuardTest, OtherStartsAreRefusedWhileItRunsAndTheRulesHoldAfterwards) {
  const GuardRow& row = GetParam();
  app::CBackupDlg& d = Open();
  row.start(*this, d);
  // Into the run: an exchange of the sequence is on the line.
  host.RunUntil([&] { return d.engine.Exchanging() && d.guard.Busy(); });

  for (int id : kGuarded) EXPECT_FALSE(Item(id).IsWindowEnabled()) << id;
  const size_t framesBefore = processor.log().size();
  const size_t dialogsBefore = host.DialogsOpened().size();
  const size_t fileDialogsBefore = host.FileDialogs().size();
  row.again(d);
  d.OnConnect();
  d.OnDisconnect();
  d.OnFileOpen();
  d.OnFileSaveAs();
  EXPECT_EQ(host.DialogsOpened().size(), dialogsBefore) << "no Connect or Disconnect dialog";
  EXPECT_EQ(host.FileDialogs().size(), fileDialogsBefore);
  for (int id : kGuarded) EXPECT_FALSE(Item(id).IsWindowEnabled()) << id;

  RunUntilIdle();
  EXPECT_GT(processor.log().size(), framesBefore);
  for (int id : kGuarded) {
    const bool expected =
        std::find(row.enabledAfter.begin(), row.enabledAfter.end(), id) != row.enabledAfter.end();
    EXPECT_EQ(Item(id).IsWindowEnabled(), expected) << id;
  }
  EXPECT_EQ(host.MessageTexts(), row.messages);
}

INSTANTIATE_TEST_SUITE_P(EverySequence, SequenceGuardTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
