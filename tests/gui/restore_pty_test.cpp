// "<< Restore (all)" on the Qt host, over a real pseudo-terminal to d700sim running as a separate
// process: open a backup file whose programs differ from what the processor holds, connect,
// restore, answer the overwrite question at the first protected program with "overwrite all",
// read the completion message. d700sim cannot show its memory from the outside, so the tool reads
// it back: a back-up taken right after the restore gives the very file that was restored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "ops/download.h"
#include "ops/restore.h"
#include "platform/qt/qt_host.h"
#include "sim/model.h"
#include "tests/gui/gui_support.h"
#include "tests/ops/restore_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using guitest::AnswerMessageBox;
using guitest::ButtonIn;
using guitest::Desk;
using guitest::MessageBoxShowing;
using guitest::PostClick;
using guitest::TopLevelTitled;

constexpr char kOverwriteTitle[] = "Over Write information";

// The PC side: the slots d700sim's demo processor uses, each with another program, none of them
// protected; the fixed program recall-locked, the current program from slot 10, other device
// information and a locked panel. Nothing the processor holds is free here, so nothing is deleted.
sim::Model PcSide() {
  sim::Model m = sim::DemoModel(1);
  for (int i = 2; i <= sim::kLastSlot; ++i) {
    if (!m.slots[i].used) continue;
    m.slots[i] = sim::MakeProgram(i + 100, "Restored " + std::to_string(i), "From the desk test.");
    m.slots[i].number = static_cast<std::uint8_t>(i);
  }
  m.slots[1].recallLock = 0xff;
  m.slots[0] = m.slots[10];
  m.deviceInfo = sim::Pad("Restored over a pseudo-terminal", sim::kDeviceInfoLength);
  m.panelLock = 'D';
  return m;
}

// What the restore sends for `pc` into `device`: per program the protection lift where the
// processor protects it, the data write (the recall lock for 01; nothing for a program free on
// both sides) and the re-read; then the tail.
std::vector<std::string> RestoreCommands(const sim::Model& pc, const sim::Model& device) {
  std::vector<std::string> out;
  for (int i = 0; i <= sim::kLastSlot; ++i) {
    const sim::Slot& d = device.slots[static_cast<size_t>(i)];
    if (i == 1) {
      out.push_back("rcallr");
    } else if (pc.slots[static_cast<size_t>(i)].used) {
      if (d.used && d.IsProtected()) out.push_back("pprt");
      out.push_back("pdatset");
    }
    out.push_back("pinfget");
  }
  for (const char* c : {"devinfset", "plock", "recall", "pdatset"}) out.push_back(c);
  return out;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The texts of the labels of `window`, in the order of its children.
std::vector<std::string> LabelTexts(QWidget* window) {
  std::vector<std::string> texts;
  for (QLabel* l : window->findChildren<QLabel*>()) {
    if (!l->text().isEmpty()) texts.push_back(qt::QtHost::FromQt(l->text()));
  }
  return texts;
}

TEST(RestoreOverPty, RestoresABackupFileAndTheProcessorThenBacksUpTheSameFile) {
  guitest::App();

  guitest::PtyLine pty;
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";
  const std::string& dir = pty.dir;
  const std::string restored = dir + "/restored.kxb";
  const std::string readBack = dir + "/read back.kxb";
  const sim::Model pc = PcSide();
  std::ofstream(restored, std::ios::binary) << testing_support::BackupOf(pc);

  qt::QtHost host("d700bk");
  // Message boxes are shown for real and answered by their buttons; the file dialogs are answered
  // with a path, as a person would type it: the file to restore, then the read-back file.
  std::vector<std::string> messages;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    messages.push_back(r.text);
    return std::nullopt;
  });
  host.SetFileDialogHook([&](const win::FileDialogRequest& r) {
    const std::string& path = r.open ? restored : readBack;
    return std::optional<win::FileDialogResult>(
        {path, std::filesystem::path(path).filename().string()});
  });
  app::ProcessState& state = pty.state;
  app::CBackupDlg main(host, state, pty.Services());

  bool cancelWasDefault = false;
  int overwriteQuestions = 0;
  std::vector<std::string> overwriteLabels;
  std::vector<std::string> deviceLines;
  Clock::time_point noticeAnswered, completedShown;
  const std::string dialogShot = std::string(D700BK_BUILD_DIR) + "/restore_overwrite.png";
  const std::string mainShot = std::string(D700BK_BUILD_DIR) + "/restored_main.png";
  std::filesystem::remove(dialogShot);
  std::filesystem::remove(mainShot);
  // The main window alone, with no run going on.
  auto atRest = [&] {
    return !main.guard.Busy() && QApplication::activeModalWidget() == host.WidgetFor(main);
  };
  // An overwrite question, answered with "overwrite all"; counted, so a second one shows. The
  // question just answered stays on screen until the posted click has been handled, so it is
  // not taken for a second one.
  QPointer<QWidget> answered;
  auto answerOverwrite = [&] {
    QWidget* w = TopLevelTitled(kOverwriteTitle);
    QPushButton* all = w != nullptr ? ButtonIn(w, "overwrite all") : nullptr;
    if (all == nullptr || w == answered.data()) return false;
    answered = w;
    if (++overwriteQuestions == 1) {
      overwriteLabels = LabelTexts(w);
      w->grab().save(QString::fromStdString(dialogShot));
    }
    PostClick(all);
    return true;
  };

  Desk desk(std::chrono::seconds(240), [&pty] { pty.sim.Stop(); });
  desk.Then(guitest::ClickWhen("press File-Open", host, main, app::idc::FileOpen,
                               guitest::MainUp(host, main)))
      .Then(guitest::ConnectThroughTheDialog(host, main,
                                             [&] { return main.state.pc.loaded && atRest(); }))
      .Then(guitest::ClickWhen(
          "press Restore (all)", host, main, app::idc::RestoreAll,
          [&] { return atRest() && main.Item(app::idc::RestoreAll).IsWindowEnabled(); }))
      .Then("OK to the notice",
            [&] {
              QMessageBox* box = MessageBoxShowing(ops::kRestoreNotice);
              if (box == nullptr) return false;
              cancelWasDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
              noticeAnswered = Clock::now();
              return AnswerMessageBox(ops::kRestoreNotice);
            })
      .Then("\"overwrite all\" to the first overwrite question", answerOverwrite)
      .Then("OK to the completion message",
            [&] {
              // A second question would be a fault ("overwrite all" answers the run); it is
              // counted and answered the same way so that the run can end and show the rest.
              if (answerOverwrite()) return false;
              if (!AnswerMessageBox(ops::kRestoringCompleted)) return false;
              completedShown = Clock::now();
              return true;
            })
      .Then(guitest::When("the main window alone again", atRest,
                          [&] {
                            deviceLines = main.Item(app::idc::DeviceList).Lines();
                            host.WidgetFor(main)->grab().save(QString::fromStdString(mainShot));
                          }))
      .Then(guitest::ClickWhen("press Back up (all)", host, main, app::idc::BackUpAll, {}))
      .Then("OK to the back-up notice", [] { return AnswerMessageBox(ops::kBackUpAllNotice); })
      .Then("OK to the back-up's completion message",
            [&] { return AnswerMessageBox(readBack + "\n\n  Completed."); })
      .Then(guitest::DisconnectAndConfirm(host, main, atRest))
      .Then(guitest::ExitOnceDisconnected(host, main));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  EXPECT_TRUE(cancelWasDefault) << "Cancel is the notice's default button";
  EXPECT_EQ(messages,
            (std::vector<std::string>{ops::kRestoreNotice, ops::kRestoringCompleted,
                                      ops::kBackUpAllNotice, readBack + "\n\n  Completed."}));

  // One question, at program 02, the first the processor protects; it names the processor's
  // program, the one about to be overwritten.
  EXPECT_EQ(overwriteQuestions, 1);
  const sim::Model demo = sim::DemoModel(1);
  EXPECT_EQ(overwriteLabels,
            (std::vector<std::string>{"This data is read only. You want overwrite?",
                                      "Overwrite data No.      [ 02 ]",
                                      "Overwrite data Name [ " + demo.slots[2].name + " ]"}));
  EXPECT_TRUE(std::filesystem::exists(dialogShot));
  EXPECT_TRUE(std::filesystem::exists(mainShot));

  // List 1004 was rebuilt from what the processor holds now.
  ASSERT_EQ(deviceLines.size(), 51u);
  EXPECT_EQ(deviceLines[1], " 01 : L : P :" + pc.slots[1].name);
  EXPECT_EQ(deviceLines[2], " 02 :   :   :" + pc.slots[2].name) << "written, no longer protected";
  EXPECT_EQ(deviceLines[8], " 08 : ( not used )");
  EXPECT_EQ(deviceLines[10], " 10 :   :   :" + pc.slots[10].name);

  // Read back through the tool, the processor gives the restored file: every program line, the
  // panel lock and the device information.
  const std::vector<std::string> want = Lines(Read(restored));
  const std::vector<std::string> got = Lines(Read(readBack));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].substr(0, 40), want[i].substr(0, 40)) << "line " << i;
    EXPECT_TRUE(got[i] == want[i]) << "line " << i << " differs after its first 40 characters";
  }

  // What the processor heard: the handshake and the list read, the restore, the back-up, goodbye.
  pty.sim.Stop();
  std::vector<std::string> expected = {"hello", "devinfget", "plockinf"};
  expected.insert(expected.end(), 51, "pinfget");
  const std::vector<std::string> restore = RestoreCommands(pc, demo);
  expected.insert(expected.end(), restore.begin(), restore.end());
  expected.insert(expected.end(), 51, "pdatget");
  expected.push_back("bye");
  EXPECT_EQ(guitest::CommandsHeard(pty.frames), expected);
  RecordProperty("restore_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      completedShown - noticeAnswered)
                                      .count()));
}

}  // namespace
