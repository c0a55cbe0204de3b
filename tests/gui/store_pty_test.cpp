// "<<   Store (1)" and the program edit on the Qt host, over a real pseudo-terminal to d700sim
// running as a separate process: open a backup, connect, store one of its programs into another
// slot after the replace question, then rename a program by typing into the edit dialog with real
// key events. Pictures of both dialogs are left in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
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

using guitest::ButtonIn;
using guitest::Desk;
using guitest::PostClick;
using guitest::TopLevelTitled;

template <class W>
W* Control(QWidget* window, int id) {
  return window == nullptr ? nullptr : window->findChild<W*>(QStringLiteral("control_%1").arg(id));
}

std::string Text(QLineEdit* edit) {
  return edit == nullptr ? std::string() : qt::QtHost::FromQt(edit->text());
}

TEST(StoreOverPty, StoresAProgramIntoAnotherSlotAndRenamesOneByTyping) {
  guitest::App();

  guitest::PtyLine pty;
  ASSERT_TRUE(pty.Ready()) << "d700sim made no link";
  const std::string& dir = pty.dir;

  // The PC side: the simulator's demo programs, with program 07 reworked on the PC.
  sim::Model pc = sim::DemoModel(1);
  pc.slots[7] = sim::MakeProgram(7, "Snare from the PC", "Tuned at the desk.", false, true);
  const std::string backup = dir + "/pc.kxb";
  std::ofstream(backup, std::ios::binary) << testing_support::BackupOf(pc);
  const std::string smallHall = sim::DemoModel(1).slots[3].name;

  qt::QtHost host("d700bk");
  std::vector<std::string> messages;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    messages.push_back(r.text);
    return win::IDOK;
  });
  host.SetFileDialogHook(
      [&](const win::FileDialogRequest&) -> std::optional<win::FileDialogResult> {
        return win::FileDialogResult{backup, "pc.kxb"};
      });
  app::ProcessState& state = pty.state;
  app::CBackupDlg main(host, state, pty.Services());
  // The controls exist once the run has begun.
  auto pcList = [&main]() -> win::Control& { return main.Item(app::idc::PcList); };
  auto deviceList = [&main]() -> win::Control& { return main.Item(app::idc::DeviceList); };

  const std::string storePicture = std::string(D700BK_BUILD_DIR) + "/store_dialog.png";
  const std::string editPicture = std::string(D700BK_BUILD_DIR) + "/program_info_dialog.png";
  std::filesystem::remove(storePicture);
  std::filesystem::remove(editPicture);
  std::string proposedName, chosenName, typedName;
  int proposedLine = -1;

  // Posted, so that a modal run a click opens does not run inside the desk's own tick.
  // The line is brought into view and found just before the click, when the view has settled.
  auto clickLine = [](QListWidget* list, int row, bool twice) {
    QTimer::singleShot(0, list, [list, row, twice] {
      list->scrollToItem(list->item(row));
      const QPoint at = list->visualItemRect(list->item(row)).center();
      if (twice) {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
      } else {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      }
    });
  };
  auto pcLines = [&] { return static_cast<QListWidget*>(host.WidgetFor(pcList())); };

  Desk desk(
      std::chrono::seconds(90), [&pty] { pty.sim.Stop(); },
      [] {
        QWidget* store = TopLevelTitled("Store (1)");
        return "; Store (1) shows \"" + Text(Control<QLineEdit>(store, 1393)) + "\" for line " +
               std::to_string(store != nullptr ? Control<QListWidget>(store, 1391)->currentRow()
                                               : -1);
      });
  desk.Then(guitest::ClickWhen("press File-Open", host, main, app::idc::FileOpen,
                               guitest::MainUp(host, main)))
      .Then(guitest::ConnectThroughTheDialog(host, main, [&] { return pcList().GetCount() >= 51; }))
      .Then(guitest::When("click PC line 07", guitest::DeviceListRead(main),
                          [&] { clickLine(pcLines(), 7, false); }))
      .Then(guitest::ClickWhen("press Store (1)", host, main, app::idc::StoreOne,
                               [&] {
                                 return pcList().GetSelItems() == std::vector<int>{7} &&
                                        main.Item(app::idc::StoreOne).IsWindowEnabled();
                               }))
      .Then("choose slot 03 in Store (1)",
            [&] {
              // Up, and the proposed slot read.
              QWidget* w = TopLevelTitled("Store (1)");
              auto* name = Control<QLineEdit>(w, 1393);
              if (name == nullptr || name->text().isEmpty()) return false;
              proposedName = Text(name);
              proposedLine = Control<QListWidget>(w, 1391)->currentRow();
              w->grab().save(QString::fromStdString(storePicture));
              // From "Store Exec", which has the focus after the read, back to the list and up
              // four lines to 03, one key after the other while the first of those reads is on
              // the line.
              auto* slots = Control<QListWidget>(w, 1391);
              QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
              if (QApplication::focusWidget() != slots) {
                desk.Fail("Shift+Tab did not reach the slot list");
              }
              for (int i = 0; i < 4; ++i) QTest::keyClick(slots, Qt::Key_Up);
              // Each key moved the list's line at once; the reads follow.
              if (slots->currentRow() != proposedLine - 4) {
                desk.Fail("four Up keys from line " + std::to_string(proposedLine) +
                          " reached line " + std::to_string(slots->currentRow()));
              }
              return true;
            })
      .Then("press Store Exec once 03 is read",
            [&] {
              QWidget* w = TopLevelTitled("Store (1)");
              if (Text(Control<QLineEdit>(w, 1393)) != smallHall) return false;
              chosenName = smallHall;
              PostClick(ButtonIn(w, "Store Exec"));
              return true;
            })
      .Then(guitest::When(
          "double-click PC line 07 once stored",
          [&] {
            // The dialog has gone and slot 03 is read again.
            return TopLevelTitled("Store (1)") == nullptr && !main.guard.Busy() &&
                   deviceList().GetText(3).find("Snare from the PC") != std::string::npos;
          },
          [&] { clickLine(pcLines(), 7, true); }))
      .Then("type the name in Program Information Edit",
            [&] {
              QWidget* w = TopLevelTitled("Program Information Edit");
              if (w == nullptr || !w->isActiveWindow()) return false;
              auto* name = Control<QLineEdit>(w, 1000);
              // The person's keys: from OK to the name, select it all and type over it; "(" and
              // "~" are refused as they come.
              QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
              QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
              if (QApplication::focusWidget() != name) desk.Fail("Tab did not reach the name");
              QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
              QTest::keyClicks(QApplication::focusWidget(), "Snare2x(~");
              typedName = Text(name);
              w->grab().save(QString::fromStdString(editPicture));
              // Enter presses OK, the default button.
              QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
              return true;
            })
      .Then(
          guitest::ClickWhen("press Exit once edited", host, main, app::idc::Exit,
                             [] { return TopLevelTitled("Program Information Edit") == nullptr; }))
      .Then(guitest::PressIn("Disconnect", "OK"));
  desk.Run([&] { main.DoModal(); });

  EXPECT_TRUE(desk.Done()) << "stopped at " << desk.Where();
  // The proposal was the program's own slot, read from the processor.
  EXPECT_EQ(proposedLine, 7);
  EXPECT_EQ(proposedName, sim::DemoModel(1).slots[7].name);
  EXPECT_EQ(messages, (std::vector<std::string>{"Replace existing KXR-D700 ProgramData ?",
                                                "Program store OK!\nProgramNo = 03"}));
  EXPECT_EQ(deviceList().GetText(3), " 03 : L :   :" + pc.slots[7].name);

  EXPECT_EQ(typedName, "Snare2x");
  const data::ProgramRecord& edited = state.pc.table[7];
  EXPECT_EQ(std::string(edited.programName, sizeof edited.programName), "Snare2x..............");
  EXPECT_EQ(pcList().GetText(7), " 07 : L :   :Snare2x..............");
  EXPECT_EQ(std::string(state.pc.blocks[7].Text().substr(20, 21)), "Snare2x..............");
  EXPECT_TRUE(std::filesystem::exists(storePicture));
  EXPECT_TRUE(std::filesystem::exists(editPicture));

  // What the processor heard after the list read: the proposed slot, the first key's slot and
  // the slot the keys ended on (one read at a time), the store, the re-read, goodbye.
  pty.sim.Stop();
  const std::vector<std::string> heard = guitest::CommandsHeard(pty.frames);
  std::vector<std::string> expected = {"hello", "devinfget", "plockinf"};
  expected.insert(expected.end(), 51, "pinfget");
  for (const char* c : {"pinfget", "pinfget", "pinfget", "pdatset", "pinfget", "bye"}) {
    expected.push_back(c);
  }
  EXPECT_EQ(heard, expected);
  std::ifstream log(pty.frames);
  std::vector<std::string> slots;
  for (std::string line; std::getline(log, line);) {
    if (line.size() > 41) slots.push_back(line.substr(41, line.find("  >", 41) - 41));
  }
  ASSERT_EQ(slots.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(slots.end() - 6, slots.end()),
            (std::vector<std::string>{"pinfget 07", "pinfget 06", "pinfget 03", "pdatset 03",
                                      "pinfget 03", "bye"}));
}

}  // namespace
