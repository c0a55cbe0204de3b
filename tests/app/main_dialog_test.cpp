/*
 * Drives the main dialog as a user would, by clicks, typing, focus changes and the window menu,
 * and checks which buttons are enabled, whether the window stays open, and what reaches the
 * process state and the settings file. Outside the last test, Open() has to come first, because
 * Item() goes through the dialog it builds. The dialog works on the fixture's `state`, so a test
 * can write there in mid-run to put the dialog into a situation without a real processor. The last
 * test lets the application object build the dialog itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backup_app.h"
#include "app/backup_dlg.h"
#include "ops/link_session.h"
#include "platform/profile/file.h"
#include "tests/app/main_dialog_fixture.h"

namespace {

using testing_support::MainDialogTest;
namespace idc = app::idc;

const int kButtons[] = {idc::Connect,   idc::Disconnect,      idc::Exit,
                        idc::BackUpAll, idc::SaveProgramFile, idc::RestoreAll,
                        idc::StoreOne,  idc::FileOpen,        idc::FileSaveAs};

// The ids come out in the order of kButtons, so an expected list must keep that order. Comparing
// the whole list also proves that the buttons left out of it are disabled.
std::vector<int> EnabledButtons(win::CDialog& d) {
  std::vector<int> ids;
  for (int id : kButtons) {
    if (d.Item(id).IsWindowEnabled()) ids.push_back(id);
  }
  return ids;
}

TEST_F(MainDialogTest, StartsNotConnectedWithOnlyConnectExitAndFileOpen) {
  state.CurrentDeviceId = 9;  // whatever an earlier run left
  app::CBackupDlg& d = Open();
  EXPECT_EQ(EnabledButtons(d), (std::vector<int>{idc::Connect, idc::Exit, idc::FileOpen}));
  EXPECT_EQ(d.GetFocus(), &Item(idc::Connect));
  for (int id : {idc::ComPort, idc::DeviceId, idc::BackupDir, idc::BackupName}) {
    EXPECT_FALSE(Item(id).IsWindowEnabled()) << id;
  }
  EXPECT_TRUE(Item(idc::DeviceInfoBox).IsWindowEnabled());
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_EQ(state.MainDialog, &d);
  EXPECT_EQ(d.Icon(true), 128);
  EXPECT_EQ(d.Icon(false), 128);
  EXPECT_TRUE(d.download.Programs().empty());

  // In a standard dialog Escape and Enter act as Cancel and OK and would end it; here both must
  // leave it open and silent.
  d.UserPressEscape();
  d.UserPressEnter();
  EXPECT_TRUE(host.IsOpen(d));
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(MainDialogTest, ExitWhenNotConnectedSavesTheSettingsAndEndsWithoutAQuestion) {
  app::CBackupDlg& d = Open();
  // Set after Open(), because opening loads the settings into the state and would overwrite these
  // numbers.
  state.SavedComPort = 2;
  state.SavedDeviceId = 7;
  Item(idc::Exit).UserClick();
  EXPECT_TRUE(d.HasEnded());
  EXPECT_EQ(d.Result(), win::IDCANCEL);
  EXPECT_TRUE(host.Messages().empty());
  const profile::File file(state.profilePath);
  EXPECT_EQ(file.GetProfileString("LAST_IDNo", "LastIDNo", "-"), "7");
  EXPECT_EQ(file.GetProfileString("LAST_COMPORT", "LastComPort", "-"), "2");
  // This run opened and saved no file, so all three paths still hold their default, the folder
  // that the fixture's Services() hands out.
  EXPECT_EQ(file.GetProfileString("LAST_FILE", "LastFile", "-"), dir);
  EXPECT_EQ(file.GetProfileString("LAST_FILE_KXD", "LastFile_kxd", "-"), dir);
  EXPECT_EQ(file.GetProfileString("LAST_OPEN_FILE", "LastOpenfile", "-"), dir);
}

TEST_F(MainDialogTest, CloseRequestsAreDroppedWhileASequenceRuns) {
  app::CBackupDlg& d = Open();
  // Setting the flag by hand stands for a running sequence. Each way to ask for closing is then
  // tried in turn: the Exit button, the close box, the window menu and Escape.
  d.sequenceRunning = 1;
  Item(idc::Exit).UserClick();
  d.UserCloseBox();
  d.UserSysCommand(win::SC_CLOSE);
  d.UserPressEscape();
  EXPECT_TRUE(host.IsOpen(d));
  EXPECT_EQ(d.canClose, 0);
  EXPECT_TRUE(host.Messages().empty());
  // Content() gives an empty string for a file it can't open, so with an empty path the next check
  // would pass without proving anything.
  EXPECT_FALSE(state.profilePath.empty());
  EXPECT_TRUE(Content(state.profilePath).empty()) << "nothing saved yet";

  d.sequenceRunning = 0;
  d.UserCloseBox();
  EXPECT_TRUE(d.HasEnded());
}

TEST_F(MainDialogTest, WindowMenuOffersAboutInsteadOfSizeAndMaximize) {
  app::CBackupDlg& d = Open();
  ASSERT_NE(d.GetSystemMenu(), nullptr);
  EXPECT_EQ(d.GetSystemMenu()->Texts(),
            (std::vector<std::string>{"&Restore", "&Move", "Mi&nimize", "", "&Close\tAlt+F4", "",
                                      "&About D700BK..."}));
  bool sawAbout = false;
  // Registered before the command, since the box opens and closes inside UserSysCommand; the click
  // on OK is what lets that call return.
  host.OnDialog(100, [&](win::CDialog& about) {
    sawAbout = about.GetWindowText() == "About KXR-D700 Data Back Up Tool";
    about.Item(win::IDOK).UserClick();
  });
  d.UserSysCommand(app::kAboutCommand);
  EXPECT_TRUE(sawAbout);
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_TRUE(host.IsOpen(d));
}

TEST_F(MainDialogTest, InformationBoxesUndoWhatIsTyped) {
  Open();
  // The records change after the dialog is open, so the text that replaces the typing must come
  // from their current values. The PC side has neither lock nor information, which leaves just the
  // line break.
  state.device.panelLock.Assign("D");
  state.device.deviceInfo.Assign("Stage left");
  Item(idc::DeviceInfoBox).UserType("typed");
  EXPECT_EQ(Item(idc::DeviceInfoBox).GetWindowText(), "Panel Lock = Yes\r\nStage left");
  Item(idc::PcInfoBox).UserType("typed");
  EXPECT_EQ(Item(idc::PcInfoBox).GetWindowText(), "\r\n");
}

TEST_F(MainDialogTest, ListFocusChoosesBetweenStoreAndSaveAsKxdWhileConnected) {
  app::CBackupDlg& d = Open();
  win::Control& deviceList = Item(idc::DeviceList);
  win::Control& pcList = Item(idc::PcList);
  for (int i = 0; i < 3; ++i) deviceList.AddString("d" + std::to_string(i));
  // An index of -1 selects every line, so the count of 0 below shows that the whole selection was
  // cleared.
  deviceList.SetSel(-1, true);

  // Not connected: only the other list's selection goes.
  pcList.UserFocus();
  EXPECT_EQ(deviceList.GetSelCount(), 0);
  EXPECT_EQ(EnabledButtons(d), (std::vector<int>{idc::Connect, idc::Exit, idc::FileOpen}));

  // Connected, the processor's list read.
  state.CurrentDeviceId = 1;
  d.deviceSideRead = true;
  deviceList.UserFocus();
  EXPECT_TRUE(Item(idc::SaveProgramFile).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::StoreOne).IsWindowEnabled());

  // An empty PC list offers nothing to store.
  pcList.UserFocus();
  // Still enabled from the device list's focus: moving to an empty PC list doesn't take the
  // earlier offer away.
  EXPECT_TRUE(Item(idc::SaveProgramFile).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::StoreOne).IsWindowEnabled());

  pcList.AddString(" 00 : ( not used )");
  // The device list gets the focus before the PC line is selected, because its focus clears the PC
  // list's selection.
  deviceList.UserFocus();
  pcList.SetSel(0, true);
  pcList.UserFocus();
  EXPECT_TRUE(Item(idc::StoreOne).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::SaveProgramFile).IsWindowEnabled());
  deviceList.UserFocus();
  EXPECT_EQ(pcList.GetSelCount(), 0);

  // The offer goes with the connection: a confirmed disconnect takes it, and the next connection
  // does not bring it back.
  ops::ShowDisconnected(d.ctx);
  d.ApplyEnabling();
  EXPECT_FALSE(Item(idc::SaveProgramFile).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::StoreOne).IsWindowEnabled());
  state.pc.loaded = true;
  d.ApplyEnabling();
  EXPECT_TRUE(Item(idc::BackUpAll).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::SaveProgramFile).IsWindowEnabled()) << "only the focus rule enables it";
  EXPECT_FALSE(Item(idc::StoreOne).IsWindowEnabled()) << "only the focus rule enables it";
}

TEST_F(MainDialogTest, ApplicationRunsTheMainDialogUntilItCloses) {
  // Must be in place before InitInstance, which runs the dialog to its end; without the click on
  // Exit nothing would close it.
  host.OnDialog(102, [](win::CDialog& d) { d.Item(idc::Exit).UserClick(); });
  app::CBackupApp application(host, Services(), state.profilePath);
  EXPECT_EQ(application.InitInstance(), win::FALSE);
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(application.mainWindow, nullptr);
  // No settings file existed, so the ID written on exit is the default, 1.
  EXPECT_NE(Content(state.profilePath).find("LastIDNo=1"), std::string::npos);
}

}  // namespace
