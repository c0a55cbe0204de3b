/*
 * Tests the opening and saving of backup and program files through the main dialog, with a
 * scripted host in place of the user. A test first tells the host how to answer the coming file
 * dialogs and message boxes, then clicks a button or calls the operation, then checks the files,
 * the shown texts and the remembered paths. Answers have to be queued before the click, since the
 * handler asks for them while it runs. The files are real ones in the fixture's directory; the
 * full disk is simulated by a write call that fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "app/backup_dlg.h"
#include "data/backup_file.h"
#include "ops/save_files.h"
#include "tests/app/main_dialog_fixture.h"
#include "tests/data/program_text.h"

namespace {

using testing_support::MainDialogTest;
using testing_support::ProgramText;
namespace idc = app::idc;

class FilesTest : public MainDialogTest {
 protected:
  // A backup file with programs 00 (from 07), 03 and 12, locked panel, and its path.
  std::string SampleBackup(const std::string& name = "hall.kxb") {
    data::PcSide pc;
    // Slot 0 holds the text of program 7, so a list built from the number in the data and not from
    // the slot would show 07 and fail. Slots 3 and 12 each set one flag, for the P and the L
    // column.
    pc.blocks[0].Assign(ProgramText{.number = 7, .name = "Now"}.Data());
    pc.blocks[3].Assign(ProgramText{.number = 3, .overwriteAllowed = 0, .name = "Three"}.Data());
    pc.blocks[12].Assign(ProgramText{.number = 12, .recallLock = 0xff, .name = "Twelve"}.Data());
    pc.panelLock.Assign("D");
    pc.deviceInfo.Assign("Hall processor");
    const std::string path = dir + "/" + name;
    Put(path, data::BackupFileBytes(pc));
    return path;
  }
  // Opens `path` through File-Open; `answerMessage`: a message box is expected and answered OK.
  void OpenFile(const std::string& path, bool answerMessage = false) {
    host.OnFileDialog(path);
    if (answerMessage) host.OnAnyMessage(win::IDOK);
    Item(idc::FileOpen).UserClick();
    // Fails when an expected dialog or box did not come. A fatal assertion leaves just this
    // function, not the test that called it, so the test goes on with its own checks.
    ASSERT_TRUE(host.ScriptDone());
  }
};

TEST_F(FilesTest, FileOpenFillsThePcSide) {
  Open();
  const std::string path = SampleBackup();
  OpenFile(path);

  const win::FileDialogRequest& request = host.FileDialogs().back().request;
  EXPECT_TRUE(request.open);
  EXPECT_EQ(request.filter, "KXR-D700 BackUpData(*.kxb)|*.kxb|All Files (*.*)|*.*||");
  EXPECT_EQ(request.defaultExtension, "kxb");
  EXPECT_EQ(request.initialFileName, dir);

  win::Control& list = Item(idc::PcList);
  // ASSERT and not EXPECT: with fewer rows the reads up to row 50 below would make no sense. The
  // numbers 00 to 50 make 51 rows.
  ASSERT_EQ(list.GetCount(), 51);
  // The columns before the name take 13 characters and "Now" 3, so 16 are compared; what follows
  // the name is left open.
  EXPECT_EQ(list.GetText(0).substr(0, 16), " 00 :   :   :Now");
  EXPECT_EQ(list.GetText(1), " 01 : ( not used )");
  EXPECT_EQ(list.GetText(3).substr(0, 18), " 03 :   : P :Three");
  EXPECT_EQ(list.GetText(12).substr(0, 19), " 12 : L :   :Twelve");
  EXPECT_EQ(list.GetText(50), " 50 : ( not used )");
  EXPECT_EQ(Item(idc::BackupDir).GetWindowText(), dir);
  EXPECT_EQ(Item(idc::BackupName).GetWindowText(), "hall.kxb");
  EXPECT_EQ(Item(idc::PcInfoBox).GetWindowText(), "Panel Lock = Yes\r\nHall processor");
  EXPECT_TRUE(Item(idc::FileSaveAs).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::RestoreAll).IsWindowEnabled()) << "not connected";
  EXPECT_TRUE(state.pc.loaded);
  EXPECT_EQ(state.LastOpenPath, path);
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(FilesTest, FileOpenWhileConnectedOffersRestore) {
  app::CBackupDlg& d = Open();
  // Connected, the processor's list read.
  state.CurrentDeviceId = 4;
  d.deviceSideRead = true;
  OpenFile(SampleBackup());
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::StoreOne).IsWindowEnabled());
}

TEST_F(FilesTest, FileOpenRefusesMissingAndForeignFilesWithoutTouchingThePcSide) {
  app::CBackupDlg& d = Open();
  // Has the product name in front yet is no backup file, so a check of the name alone would let it
  // through.
  Put(dir + "/other.kxb", "KXR-D700BX\nwhatever\n");
  ASSERT_EQ(::mkdir((dir + "/folder.kxb").c_str(), 0755), 0);
  // Opening a FIFO for reading would wait for a writer: the window would hang.
  ASSERT_EQ(::mkfifo((dir + "/fifo.kxb").c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir + "/missing.kxb",
       "File not found!\n\n" + dir + "/missing.kxb\nNo such file or directory"},
      {dir + "/folder.kxb", "File not found!\n\n" + dir + "/folder.kxb\nIs a directory"},
      {dir + "/fifo.kxb", "File not found!\n\n" + dir + "/fifo.kxb\nnot a regular file"},
      {dir + "/other.kxb", dir + "/other.kxb\n\nNot KXR-D700 DATA BACK UP file."}};
  for (const Case& c : cases) {
    OpenFile(c.path, true);
    EXPECT_EQ(host.LastMessage().text, c.message);
    EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  }
  EXPECT_EQ(Item(idc::PcList).GetCount(), 0);
  EXPECT_FALSE(state.pc.loaded);
  // Still the start value after four refusals, so the next file dialog begins where it did before.
  EXPECT_EQ(state.LastOpenPath, dir);
  EXPECT_FALSE(Item(idc::FileSaveAs).IsWindowEnabled());

  // Cancelling the dialog does nothing at all.
  host.OnFileDialogCancel();
  Item(idc::FileOpen).UserClick();
  EXPECT_EQ(host.Messages().size(), 4u);

  // A file that stopped being a backup file after its header was checked: the stop icon.
  host.OnAnyMessage(win::IDOK);
  // Calls the reader directly, past the check that File-Open makes first, which is why the same
  // text comes with another icon. The 0 reports failure.
  EXPECT_EQ(d.ReadBackupFile(dir + "/other.kxb"), 0);
  EXPECT_EQ(host.LastMessage().text, dir + "/other.kxb\n\nNot KXR-D700 DATA BACK UP file.");
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONERROR);
  // One that went away meanwhile says so too.
  host.OnAnyMessage(win::IDOK);
  EXPECT_EQ(d.ReadBackupFile(dir + "/missing.kxb"), 0);
  EXPECT_EQ(host.LastMessage().text,
            "File not found!\n\n" + dir + "/missing.kxb\nNo such file or directory");
}

TEST_F(FilesTest, SaveAsWritesWhatWasOpenedAndAsksBeforeReplacing) {
  Open();
  const std::string original = SampleBackup();
  OpenFile(original);

  const std::string copy = dir + "/copy.kxb";
  host.OnFileDialog(copy);
  host.OnMessage("Completed", win::IDOK);
  Item(idc::FileSaveAs).UserClick();
  const win::FileDialogRequest& request = host.FileDialogs().back().request;
  EXPECT_FALSE(request.open);
  EXPECT_EQ(request.filter, "KXR-D700 BackUpData(*.kxb)|*.kxb||");
  EXPECT_EQ(request.defaultExtension, "kxb");
  EXPECT_EQ(Content(copy), Content(original));
  EXPECT_EQ(host.LastMessage().text, copy + "\n\n  Completed.");
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONINFORMATION);
  EXPECT_EQ(state.LastBackupPath, copy);
  // Saving shows the directory with its final slash, while opening shows it without one, as
  // FileOpenFillsThePcSide expects.
  EXPECT_EQ(Item(idc::BackupDir).GetWindowText(), dir + "/");
  EXPECT_EQ(Item(idc::BackupName).GetWindowText(), "copy.kxb");

  // Replacing: Cancel keeps the old file, OK replaces it.
  Put(copy, "old");
  const std::string question =
      copy + "\n\nThis file already exists. Are you sure you want to save this file ?";
  host.OnFileDialog(copy);
  host.OnMessage("already exists", win::IDCANCEL);
  Item(idc::FileSaveAs).UserClick();
  EXPECT_EQ(Content(copy), "old");
  const auto& asked = host.Messages().back();
  EXPECT_EQ(asked.text, question);
  EXPECT_EQ(asked.icon, win::MB_ICONQUESTION);
  EXPECT_EQ(asked.buttons, win::MB_OKCANCEL);
  // Cancel is the default, so an Enter pressed too soon keeps the old file.
  EXPECT_EQ(asked.defaultButton, win::IDCANCEL);

  host.OnFileDialog(copy);
  host.OnMessage("already exists", win::IDOK);
  host.OnMessage("Completed", win::IDOK);
  Item(idc::FileSaveAs).UserClick();
  EXPECT_EQ(Content(copy), Content(original));
}

TEST_F(FilesTest, FailedSaveSaysSoAndKeepsTheOldFileAndTheShownNames) {
  // Makes each write of the tool fail as on a full disk, while the files that Put creates still
  // come out. The target has to keep its content although no byte can be written, so a save that
  // emptied it first would fail this test.
  fileCalls.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  Open();
  const std::string original = SampleBackup();
  OpenFile(original);
  const std::string target = dir + "/full.kxb";
  Put(target, "previous");

  host.OnFileDialog(target);
  host.OnMessage("already exists", win::IDOK);
  host.OnMessage("could not be written", win::IDOK);
  Item(idc::FileSaveAs).UserClick();
  EXPECT_EQ(host.LastMessage().text,
            target + "\n\nThis file could not be written.\nNo space left on device");
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  EXPECT_EQ(Content(target), "previous");
  EXPECT_EQ(state.LastBackupPath, dir);
  EXPECT_EQ(Item(idc::BackupName).GetWindowText(), "hall.kxb");
  EXPECT_EQ(Item(idc::BackupDir).GetWindowText(), dir);

  // The same for a program file.
  host.OnFileDialog(dir + "/p.kxd");
  host.OnMessage("could not be written", win::IDOK);
  dialog->windowEvents.Ended(ops::SaveProgramFile(dialog->ctx, 3));
  EXPECT_EQ(host.LastMessage().text,
            dir + "/p.kxd\n\nThis file could not be written.\nNo space left on device");
  EXPECT_EQ(state.LastProgramPath, dir);
}

TEST_F(FilesTest, ProgramFileHoldsOneProgram) {
  app::CBackupDlg& d = Open();
  state.pc.blocks[12].Assign(ProgramText{.number = 12}.Data() + '\n');
  state.pc.blocks[1].Assign(ProgramText{.number = 1}.Data() + '\n');
  // The header "KXR-D700VER1.10" with its line break is 16 bytes, so 16 means a file of the header
  // alone and 1035 one with 1019 bytes after it. Slot 1 is filled like slot 12 and still expects
  // just the header, as do the unfilled 0 and 20.
  const std::pair<int, std::size_t> cases[] = {{12, 1035}, {0, 16}, {1, 16}, {20, 16}};
  for (const auto& [program, size] : cases) {
    const std::string path = dir + "/p" + std::to_string(program) + ".kxd";
    host.OnFileDialog(path);
    host.OnMessage("Completed", win::IDOK);
    d.windowEvents.Ended(ops::SaveProgramFile(d.ctx, program));
    EXPECT_EQ(Content(path).size(), size) << program;
    EXPECT_EQ(Content(path).substr(0, 16), "KXR-D700VER1.10\n");
    EXPECT_EQ(host.LastMessage().text, path + "\n\n  Completed.");
    EXPECT_EQ(state.LastProgramPath, path);
  }
  // The program number follows the header as two hex digits: 12 is 0c.
  EXPECT_EQ(Content(dir + "/p12.kxd").substr(16, 2), "0c");
  const win::FileDialogRequest& request = host.FileDialogs().back().request;
  EXPECT_EQ(request.filter, "KXR-D700 Data(*.kxd)|*.kxd||");
  EXPECT_EQ(request.defaultExtension, "kxd");
  // The last round saved p20.kxd, but its dialog was opened before that, so it proposed the path
  // remembered from the round for program 1.
  EXPECT_EQ(request.initialFileName, dir + "/p1.kxd");
  EXPECT_EQ(Item(idc::BackupName).GetWindowText(), "") << "a program file changes no box";
}

}  // namespace
