// Controls as the handlers see them: the notifications they send and the list operations the
// program lists are built with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "support/test_host.h"

namespace {

using testing_support::TestHost;
using namespace win;

constexpr uint32_t kList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL;

// A small side-by-side dialog: an edit of each kind, two extended lists, a single list and a
// combo, as the main dialog and the Connect dialog have them.
DialogTemplate ProbeTemplate() {
  DialogTemplate t;
  t.id = 900;
  t.caption = "Probe";
  t.controls = {
      {1001, ControlKind::PushButton, "Connect", 0, 0, 50, 14, WS_VISIBLE | WS_TABSTOP},
      {1014, ControlKind::Edit, "", 0, 20, 50, 12, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL},
      {1000, ControlKind::Edit, "", 0, 40, 50, 30,
       WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | WS_VSCROLL},
      {1004, ControlKind::ListBox, "", 0, 80, 50, 90, kList},
      {1010, ControlKind::ListBox, "", 60, 80, 50, 90, kList},
      {1246, ControlKind::ListBox, "", 120, 80, 50, 40,
       WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY | LBS_SORT | WS_VSCROLL},
      {1248, ControlKind::ComboBox, "", 120, 0, 50, 50,
       WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
  };
  return t;
}

// Logs every notification as "<id>:<code name>" in the order the dialog receives them.
class Probe : public CDialog {
 public:
  explicit Probe(TestHost& host) : CDialog(host, ProbeTemplate()) {}
  std::vector<std::string> log;
  void OnCommand(int id, int code) override {
    const char* name = code == BN_CLICKED      ? "clicked"
                       : code == EN_CHANGE     ? "change"
                       : code == LBN_SELCHANGE ? "selchange"
                       : code == LBN_DBLCLK    ? "dblclk"
                       : code == LBN_SETFOCUS  ? "setfocus"
                                               : "?";
    log.push_back(std::to_string(id) + ":" + name);
    CDialog::OnCommand(id, code);
  }
};

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Open(dlg);
    dlg.log.clear();  // the focus moved to "Connect" at start; not what these tests are about
  }
  void Fill(int id, int lines) {
    for (int i = 0; i < lines; ++i) dlg.Item(id).InsertString(-1, " 0" + std::to_string(i) + " :");
  }
  TestHost host;
  Probe dlg{host};
};

TEST_F(ControlTest, OneLineEditsReportProgramChangesMultiLineEditsOnlyTyping) {
  dlg.Item(1014).SetWindowText(" COM 1");
  dlg.Item(1000).SetWindowText("Panel Lock = No\r\n");
  dlg.Item(1000).UserType("x");
  dlg.Item(1014).SetWindowText(" COM 1");  // the same text again still counts

  EXPECT_EQ(dlg.log, (std::vector<std::string>{"1014:change", "1000:change", "1014:change"}));
  EXPECT_EQ(dlg.Item(1000).GetWindowText(), "x");
}

TEST_F(ControlTest, AHandlerThatRewritesItsOwnEditSeesItsChangeAgain) {
  // Dropping one refused character per notification settles once none is left.
  Control& name = dlg.Item(1014);
  int calls = 0;
  dlg.On(1014, EN_CHANGE, [&] {
    ++calls;
    std::string text = name.GetWindowText();
    const size_t bad = text.find('(');
    if (bad == std::string::npos) return;
    int start, end;
    name.GetEditSel(start, end);
    name.SetWindowText(text.erase(bad, 1));
    name.SetEditSel(start - 1, end - 1);
  });
  name.UserType("ab");
  name.SetEditSel(1, 1);
  name.UserReplaceSel("(");

  EXPECT_EQ(name.GetWindowText(), "ab");
  int start, end;
  name.GetEditSel(start, end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(calls, 3);  // typed "ab", typed "(", the rewrite
}

TEST_F(ControlTest, GivingAListTheFocusNotifiesOnceWhoeverMovesIt) {
  dlg.Item(1004).SetFocus();
  dlg.Item(1004).SetFocus();  // already there: no change, nothing sent
  dlg.GotoDlgCtrl(dlg.GetDlgItem(1010));
  dlg.Item(1014).SetFocus();  // edits send nothing
  dlg.Item(1004).UserFocus();

  EXPECT_EQ(dlg.log, (std::vector<std::string>{"1004:setfocus", "1010:setfocus", "1004:setfocus"}));
  EXPECT_TRUE(dlg.Item(1004).HasFocus());
}

TEST_F(ControlTest, AClickOnAListFocusesItBeforeSelecting) {
  Fill(1004, 3);
  Fill(1010, 3);
  // What the program lists do: the list that gains the focus clears the other one.
  dlg.On(1010, LBN_SETFOCUS, [&] { dlg.Item(1004).SetSel(-1, false); });
  dlg.Item(1004).UserClickLine(1);
  dlg.Item(1010).UserClickLine(2);
  dlg.Item(1010).UserDoubleClickLine(0);

  EXPECT_EQ(dlg.log, (std::vector<std::string>{"1004:setfocus", "1004:selchange", "1010:setfocus",
                                               "1010:selchange", "1010:selchange", "1010:dblclk"}));
  EXPECT_EQ(dlg.Item(1004).GetSelCount(), 0);
  EXPECT_EQ(dlg.Item(1010).GetSelItems(), std::vector<int>{0});
  EXPECT_EQ(dlg.Item(1010).GetCaretIndex(), 0);
}

TEST_F(ControlTest, ADisabledOrHiddenControlTakesNoInput) {
  Fill(1004, 3);
  dlg.Item(1004).EnableWindow(false);
  dlg.Item(1001).ShowWindow(false);
  dlg.Item(1004).UserClickLine(1);
  dlg.Item(1001).UserClick();
  dlg.Item(1014).EnableWindow(false);
  dlg.Item(1014).UserType("typed");

  EXPECT_TRUE(dlg.log.empty());
  EXPECT_EQ(dlg.Item(1004).GetSelCount(), 0);
  EXPECT_EQ(dlg.Item(1014).GetWindowText(), "");
  EXPECT_EQ(dlg.Item(1004).EnableWindow(true), TRUE);  // reports that it was disabled
}

TEST_F(ControlTest, LineEditsPastTheEndAreRefusedAndChangeNothing) {
  struct Case {
    int lines, index;
    int deleted, inserted;  // results of DeleteString and InsertString at `index`
    int linesAfter;         // after the delete and the insert, as a render does them
  };
  const Case cases[] = {
      {5, 9, LB_ERR, LB_ERR, 5},  // past the end: the list stays as it was
      {5, 5, LB_ERR, 5, 6},       // just past the end: the line is appended
      {5, 4, 4, 4, 5},            // inside: the line is replaced
      {0, 0, LB_ERR, 0, 1},       // an empty list gets its first line
      {5, -2, LB_ERR, LB_ERR, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, index " << c.index);
    Control& list = dlg.Item(1004);
    list.ResetContent();
    Fill(1004, c.lines);
    EXPECT_EQ(list.DeleteString(c.index), c.deleted);
    EXPECT_EQ(list.InsertString(c.index, "new"), c.inserted);
    EXPECT_EQ(list.GetCount(), c.linesAfter);
    if (c.inserted >= 0) {
      EXPECT_EQ(list.GetText(c.index), "new");
    }
  }
  EXPECT_EQ(dlg.Item(1004).InsertString(-1, "last"), 5);
  std::string text = "kept";
  EXPECT_EQ(dlg.Item(1004).GetText(9, text), LB_ERR);
  EXPECT_EQ(text, "kept");
}

TEST_F(ControlTest, ExtendedSelectionFollowsClickShiftAndCtrl) {
  Control& list = dlg.Item(1004);
  Fill(1004, 8);
  list.UserClickLine(2);
  list.UserClickLine(5, ClickMods::Shift);
  EXPECT_EQ(list.GetSelItems(), (std::vector<int>{2, 3, 4, 5}));
  list.UserClickLine(0, ClickMods::Shift);  // from the same anchor, the other way: only 0..2
  EXPECT_EQ(list.GetSelItems(), (std::vector<int>{0, 1, 2}));
  list.UserClickLine(6, ClickMods::Ctrl);
  list.UserClickLine(1, ClickMods::Ctrl);
  EXPECT_EQ(list.GetSelItems(), (std::vector<int>{0, 2, 6}));
  list.UserClickLine(3, ClickMods::Shift);  // Ctrl moved the anchor to 1
  EXPECT_EQ(list.GetSelItems(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.GetCaretIndex(), 3);
  list.UserClickLine(7);
  EXPECT_EQ(list.GetSelItems(), std::vector<int>{7});

  int items[51];
  list.SetSel(-1, true);
  EXPECT_EQ(list.GetSelCount(), 8);
  EXPECT_EQ(list.GetSelItems(3, items), 3);
  EXPECT_EQ(std::vector<int>(items, items + 3), (std::vector<int>{0, 1, 2}));
  list.SetSel(-1, false);
  list.SetSel(6);
  list.SetSel(1);
  EXPECT_EQ(list.GetSelItems(), (std::vector<int>{1, 6}));
  EXPECT_EQ(list.SetSel(8), LB_ERR);
  EXPECT_EQ(list.GetSel(1), 1);
  EXPECT_EQ(list.GetSel(2), 0);

  const size_t userNotifications = dlg.log.size();
  list.SetSel(-1, true);  // the program selecting sends nothing
  EXPECT_EQ(dlg.log.size(), userNotifications);
}

TEST_F(ControlTest, ReplacingASelectedLineDropsItsSelection) {
  Control& list = dlg.Item(1010);
  Fill(1010, 4);
  list.SetSel(-1, true);
  list.DeleteString(2);
  list.InsertString(2, " 02 :   :   :NEW");
  EXPECT_EQ(list.GetSelItems(), (std::vector<int>{0, 1, 3}));
}

TEST_F(ControlTest, SortedListsAndCombosKeepNumberOrderOfFixedWidthTexts) {
  Control& ids = dlg.Item(1246);
  Control& ports = dlg.Item(1248);
  for (int n = 4; n >= 1; --n) ports.AddString(" COM " + std::to_string(n));
  char text[8];
  for (int n = 99; n >= 1; --n) {
    std::snprintf(text, sizeof text, " ID %02d", n);
    ids.AddString(text);
  }
  EXPECT_EQ(ports.Lines(), (std::vector<std::string>{" COM 1", " COM 2", " COM 3", " COM 4"}));
  EXPECT_EQ(ids.GetText(6), " ID 07");
  EXPECT_EQ(ids.GetText(98), " ID 99");

  ids.AddString(" id 07");  // without regard to case: after its equal
  EXPECT_EQ(ids.GetText(7), " id 07");
}

TEST_F(ControlTest, SingleSelectionListsAndCombosUseTheCurrentSelection) {
  Control& ids = dlg.Item(1246);
  Control& ports = dlg.Item(1248);
  Fill(1246, 3);
  for (int n = 1; n <= 4; ++n) ports.AddString(" COM " + std::to_string(n));

  EXPECT_EQ(ids.GetCurSel(), LB_ERR);
  EXPECT_EQ(ids.SetCurSel(2), 2);
  EXPECT_EQ(ids.SetCurSel(3), LB_ERR);  // outside: no selection left
  EXPECT_EQ(ids.GetCurSel(), LB_ERR);
  ids.UserClickLine(1);
  EXPECT_EQ(ids.GetCurSel(), 1);
  EXPECT_EQ(ids.SetSel(0), LB_ERR);  // multiple selection is for extended lists only
  EXPECT_EQ(dlg.Item(1004).SetCurSel(0), LB_ERR);

  ports.SetCurSel(1);
  EXPECT_EQ(ports.GetWindowText(), " COM 2");
  ports.UserChoose(3);
  EXPECT_EQ(ports.GetCurSel(), 3);
  EXPECT_EQ(dlg.log,
            (std::vector<std::string>{"1246:setfocus", "1246:selchange", "1248:selchange"}));
}

}  // namespace
