/*
 * Checks that opening the main dialog loads the settings file into the process state and that
 * leaving it writes the state back. The fixture's folder starts without a settings file, so a test
 * that needs one writes it before Open(). The decimal parser is tested alone at the end.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/backup_dlg.h"
#include "platform/profile/file.h"
#include "tests/app/main_dialog_fixture.h"

namespace {

using testing_support::MainDialogTest;

TEST_F(MainDialogTest, FirstRunUsesTheDefaults) {
  Open();
  EXPECT_EQ(state.SavedDeviceId, 1);
  EXPECT_EQ(state.SavedComPort, 1);
  EXPECT_EQ(state.LastBackupPath, dir);
  EXPECT_EQ(state.LastProgramPath, dir);
  EXPECT_EQ(state.LastOpenPath, dir);
}

TEST_F(MainDialogTest, SettingsSurviveARun) {
  Open();
  state.SavedComPort = 2;
  state.SavedDeviceId = 7;
  state.LastBackupPath = dir + "/all.kxb";
  state.LastProgramPath = dir + "/one.kxd";
  state.LastOpenPath = dir + "/opened.kxb";
  Item(app::idc::Exit).UserClick();
  ASSERT_TRUE(dialog->HasEnded());

  // A second state stands for the next run. It shares just the settings path with the first, so
  // the values must have travelled through the file.
  app::ProcessState next;
  next.profilePath = state.profilePath;
  app::CBackupDlg again(host, next, Services());
  host.Open(again);
  EXPECT_EQ(next.SavedComPort, 2);
  EXPECT_EQ(next.SavedDeviceId, 7);
  EXPECT_EQ(next.LastBackupPath, dir + "/all.kxb");
  EXPECT_EQ(next.LastProgramPath, dir + "/one.kxd");
  EXPECT_EQ(next.LastOpenPath, dir + "/opened.kxb");
  host.Close(again);
}

TEST_F(MainDialogTest, NonNumericIdLeavesTheIdAtZero) {
  profile::File file(state.profilePath);
  ASSERT_TRUE(file.WriteProfileString("LAST_IDNo", "LastIDNo", "seven"));
  ASSERT_TRUE(file.WriteProfileString("LAST_COMPORT", "LastComPort", " 3rd"));
  Open();
  // "seven" has no leading number and gives 0, not the first-run default of 1; " 3rd" gives 3.
  EXPECT_EQ(state.SavedDeviceId, 0);
  EXPECT_EQ(state.SavedComPort, 3);
}

TEST(ParseDecimal, ReadsLikePercentD) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"7", true, 7},  {"  12x", true, 12}, {"-4", true, -4},   {"+5", true, 5},
      {"", false, 99}, {"x1", false, 99},   {"- 1", false, 99}, {"99999999999", true, 2147483647}};
  for (const Case& c : cases) {
    // The preset 99 shows that a failed parse leaves the value untouched. Too many digits still
    // succeed, capped at 2147483647.
    int value = 99;
    EXPECT_EQ(app::ParseDecimal(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

}  // namespace
