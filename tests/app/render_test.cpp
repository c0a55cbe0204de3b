// The window's client renders the lines of its program lists and its information boxes from the
// sides' records.
#include "app/render.h"

#include <gtest/gtest.h>

#include <string>

#include "data/program_data.h"
#include "platform/win/dialog.h"
#include "support/test_host.h"

namespace {

using data::ProgramTable;

// A bare dialog with one list box and one edit box, enough to render into without the main dialog
// and its state.
class ListFixture : public ::testing::Test {
 protected:
  static win::DialogTemplate Template() {
    win::DialogTemplate t;
    t.id = 900;
    win::ControlTemplate list;
    list.id = 1004;
    list.kind = win::ControlKind::ListBox;
    list.style = win::WS_VISIBLE | win::WS_TABSTOP | win::LBS_NOTIFY | win::LBS_EXTENDEDSEL;
    win::ControlTemplate box;
    box.id = 1000;
    box.kind = win::ControlKind::Edit;
    box.style = win::WS_VISIBLE | win::ES_MULTILINE;
    t.controls = {list, box};
    return t;
  }
  void SetUp() override { host.Open(dialog); }
  win::Control& List() { return dialog.Item(1004); }

  // Must stay declared before `dialog`: members are initialized in declaration order, and the
  // dialog's initializer uses the host.
  testing_support::TestHost host;
  win::CDialog dialog{host, Template()};
};

TEST_F(ListFixture, RenderReplacesExistingLinesAppendsAtTheEndAndIgnoresPastTheEnd) {
  ProgramTable table{};
  for (int i = 0; i < 5; ++i) List().AddString("old " + std::to_string(i));
  table[2].notUsed = 255;
  app::RenderProgramLine(List(), table, 2);
  app::RenderProgramLine(List(), table, 9);
  EXPECT_EQ(List().GetCount(), 5);
  EXPECT_EQ(List().GetText(2), " 02 : ( not used )");
  EXPECT_EQ(List().GetText(3), "old 3");
  app::RenderProgramLine(List(), table, 5);
  EXPECT_EQ(List().GetCount(), 6);
  // Entry 5 was never filled in, so its zeroed record gives a line with blank fields, not the "not
  // used" text.
  EXPECT_EQ(List().GetText(5), " 05 :   : P :");
}

TEST_F(ListFixture, InfoBoxShowsThePanelLockLineThenTheInformation) {
  data::DeviceInfoText info;
  info.Assign("KXR-D700 hall 2");
  data::PanelLock lock;
  lock.Assign("D");
  app::RenderInfoBox(dialog.Item(1000), lock, info);
  EXPECT_EQ(dialog.Item(1000).GetWindowText(), "Panel Lock = Yes\r\nKXR-D700 hall 2");
  lock.Assign("E");
  EXPECT_EQ(data::InfoBoxText(lock, info), "Panel Lock = No\r\nKXR-D700 hall 2");
  // "D" reads as Yes and "E" as No; a cleared lock drops the words but keeps the line break, so
  // the information stays on the second line.
  lock.Clear();
  EXPECT_EQ(data::InfoBoxText(lock, info), "\r\nKXR-D700 hall 2");
}

}  // namespace
