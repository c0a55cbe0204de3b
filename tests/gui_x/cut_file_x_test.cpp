// A backup file that ends before its device information, in the real window on an X server, every
// click a real X event (xdotool) at the widget's place on the screen, over a real pseudo-terminal
// to d700sim: opened through File-Open, "File-Save as" says why it writes no copy, and once
// connected "<< Restore (all)" is out of reach, so a click on it brings no notice and the
// processor hears no write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "ops/restore.h"
#include "platform/qt/qt_host.h"
#include "sim/model.h"
#include "tests/gui/gui_support.h"
#include "tests/gui_x/x_input.h"
#include "tests/ops/restore_fixture.h"

namespace {

using guitest::Desk;
using xinput::XAnswerMessageBox;
using xinput::XClickWhen;

constexpr char kIncomplete[] = "This file is incomplete: it ends before the device information.";
constexpr char kNotSaved[] = "This data is incomplete: it was read from a file that ends before";

TEST(CutFileWithXEvents, ACutOffFileIsNeitherSavedNorRestored) {
  guitest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X server (xvfb-run)";
  guitest::PtyLine pty;
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";
  const std::string cut = pty.dir + "/cut.kxb";
  {
    std::string bytes = testing_support::BackupOf(sim::DemoModel(1));
    bytes.resize(bytes.find("PanelLock Information") - 500);  // in the middle of a program line
    std::ofstream(cut, std::ios::binary) << bytes;
  }

  qt::QtHost host("d700bk");
  std::vector<std::string> messages;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    messages.push_back(r.text);
    return std::nullopt;
  });
  int saveDialogs = 0;
  host.SetFileDialogHook([&](const win::FileDialogRequest& r) {
    if (!r.open) ++saveDialogs;
    const std::string path = r.open ? cut : pty.dir + "/copy.kxb";
    return std::optional<win::FileDialogResult>(
        {path, std::filesystem::path(path).filename().string()});
  });
  app::CBackupDlg main(host, pty.state, pty.Services());
  auto atRest = [&] {
    return !main.guard.Busy() && QApplication::activeModalWidget() == host.WidgetFor(main);
  };
  int quietTicks = 0;

  Desk desk(std::chrono::seconds(120), [&pty] { pty.sim.Stop(); });
  desk.Then(XClickWhen("press File-Open", host, main, app::idc::FileOpen,
                       [&] { return guitest::MainUp(host, main)() && xinput::Shown(host, main); }))
      .Then("OK to the warning", [] { return XAnswerMessageBox(kIncomplete); })
      .Then(XClickWhen("press File-Save as", host, main, app::idc::FileSaveAs, atRest))
      .Then("OK to the refusal", [] { return XAnswerMessageBox(kNotSaved); })
      .Then(XClickWhen("press Connect", host, main, app::idc::Connect, atRest))
      .Then(xinput::XPressIn("Connect", "OK"))
      .Then(XClickWhen("press Restore (all)", host, main, app::idc::RestoreAll,
                       [&] { return atRest() && guitest::DeviceListRead(main)(); }))
      .Then("no notice for a while",
            [&] {
              if (guitest::MessageBoxShowing(ops::kRestoreNotice) != nullptr) {
                XAnswerMessageBox(ops::kRestoreNotice, QMessageBox::Cancel);
                return true;
              }
              return ++quietTicks >= 25;
            })
      .Then(XClickWhen("press Disconnect", host, main, app::idc::Disconnect, atRest))
      .Then(xinput::XPressIn("Disconnect", "OK"))
      .Then(XClickWhen("press Exit once disconnected", host, main, app::idc::Exit,
                       [&main] { return main.Item(app::idc::Connect).IsWindowEnabled(); }));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], cut + "\n\n" + kIncomplete);
  EXPECT_EQ(messages[1].rfind(kNotSaved, 0), 0u) << messages[1];
  EXPECT_EQ(saveDialogs, 0);
  EXPECT_FALSE(std::filesystem::exists(pty.dir + "/copy.kxb"));

  pty.sim.Stop();
  std::vector<std::string> expected = {"hello", "devinfget", "plockinf"};
  expected.insert(expected.end(), 51, "pinfget");
  expected.push_back("bye");
  EXPECT_EQ(guitest::CommandsHeard(pty.frames), expected) << "nothing was written";
}

}  // namespace
