// "Back up (all) >>" on the Qt host, over a real pseudo-terminal to d700sim running as a separate
// process: connect, back up, answer the notice, name the file, read the completion message; the
// file then holds exactly what the simulated processor holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "platform/qt/qt_host.h"
#include "sim/model.h"
#include "tests/gui/gui_support.h"
#include "tests/ops/restore_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using guitest::AnswerMessageBox;
using guitest::Desk;
using guitest::MessageBoxShowing;
using guitest::PostClick;

constexpr char kNotice[] = "It will take a few minutes to download all program data.";

TEST(BackupOverPty, BacksUpAllProgramsIntoAFileThatHoldsWhatTheProcessorHolds) {
  guitest::App();

  guitest::PtyLine pty;
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";
  const std::string& dir = pty.dir;
  const std::string backup = dir + "/all.kxb";

  qt::QtHost host("d700bk");
  // The message boxes are shown for real and answered by their buttons (below); the save dialog
  // is answered with the file name, as a person would type it.
  std::vector<std::string> messages;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    messages.push_back(r.text);
    return std::nullopt;
  });
  std::vector<win::FileDialogRequest> saveDialogs;
  host.SetFileDialogHook([&](const win::FileDialogRequest& r) {
    saveDialogs.push_back(r);
    return std::optional<win::FileDialogResult>({backup, "all.kxb"});
  });
  app::ProcessState& state = pty.state;
  app::CBackupDlg main(host, state, pty.Services());

  bool cancelWasDefault = false;
  Clock::time_point noticeAnswered, completedShown;
  const std::string screenshot = std::string(D700BK_BUILD_DIR) + "/backed_up_main.png";
  std::filesystem::remove(screenshot);
  std::vector<std::string> pcLines;

  Desk desk(std::chrono::seconds(120), [&pty] { pty.sim.Stop(); });
  desk.Then(guitest::ConnectThroughTheDialog(host, main, guitest::MainUp(host, main)))
      .Then(guitest::ClickWhen(
          "press Back up (all)", host, main, app::idc::BackUpAll,
          [&] { return !main.guard.Busy() && main.Item(app::idc::BackUpAll).IsWindowEnabled(); }))
      .Then("OK to the notice",
            [&] {
              QMessageBox* box = MessageBoxShowing(kNotice);
              if (box == nullptr) return false;
              cancelWasDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
              noticeAnswered = Clock::now();
              PostClick(box->button(QMessageBox::Ok));
              return true;
            })
      .Then("OK to the completion message",
            [&] {
              if (!AnswerMessageBox("Completed")) return false;
              completedShown = Clock::now();
              return true;
            })
      .Then(guitest::When(
          "the main window alone again",
          [&] {
            return !main.guard.Busy() && QApplication::activeModalWidget() == host.WidgetFor(main);
          },
          [&] {
            pcLines = main.Item(app::idc::PcList).Lines();
            host.WidgetFor(main)->grab().save(QString::fromStdString(screenshot));
          }))
      .Then(guitest::DisconnectAndConfirm(host, main))
      .Then(guitest::ExitOnceDisconnected(host, main));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_TRUE(cancelWasDefault) << "Cancel is the notice's default button";
  EXPECT_EQ(messages, (std::vector<std::string>{kNotice, backup + "\n\n  Completed."}));
  ASSERT_EQ(saveDialogs.size(), 1u);
  EXPECT_FALSE(saveDialogs[0].open);
  EXPECT_EQ(saveDialogs[0].filter, "KXR-D700 BackUpData(*.kxb)|*.kxb||");

  std::ifstream in(backup, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // What d700sim holds when started without contents options.
  EXPECT_EQ(written, testing_support::BackupOf(sim::DemoModel(1)));
  ASSERT_EQ(pcLines.size(), 51u);
  EXPECT_EQ(pcLines[8], " 08 : ( not used )");
  EXPECT_EQ(pcLines[9].substr(0, 30), " 09 :   :   :Studio A Ambience");
  EXPECT_TRUE(std::filesystem::exists(screenshot));
  const auto backUpMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(completedShown - noticeAnswered);
  RecordProperty("back_up_ms", static_cast<int>(backUpMs.count()));

  // What the processor heard: the handshake, the list read, one data request per slot, goodbye.
  pty.sim.Stop();
  std::vector<std::string> expected = {"hello", "devinfget", "plockinf"};
  expected.insert(expected.end(), 51, "pinfget");
  expected.insert(expected.end(), 51, "pdatget");
  expected.push_back("bye");
  EXPECT_EQ(guitest::CommandsHeard(pty.frames), expected);
}

}  // namespace
