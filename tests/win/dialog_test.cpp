// Dialogs: start-up focus, the keys and the close box, radio groups, data exchange and the
// window menu.
#include "platform/win/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_host.h"

namespace {

using testing_support::TestHost;
using namespace win;

// `extra` can only add style bits, so this always yields a visible tab stop. A test that needs a
// hidden button or a control outside the tab order spells out the whole template instead. The zero
// positions are harmless here because these tests follow the order of the controls, not their
// geometry.
ControlTemplate Button(int id, const std::string& text, uint32_t extra = 0) {
  return {id, ControlKind::PushButton, text, 0, 0, 50, 14, WS_VISIBLE | WS_TABSTOP | extra};
}

// Nothing here starts a group: the caller passes WS_GROUP in `extra` for the first radio, and
// those that follow without it belong to the same run.
ControlTemplate Radio(int id, const std::string& text, uint32_t extra = 0) {
  return {id,   ControlKind::RadioButton,
          text, 0,
          0,    30,
          10,   WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | extra};
}

// The order of `controls` is the tab order and also decides the radio groups, so moving an entry
// changes what the tests expect. The style is left at the template's default, which the window
// menu tests depend on for having a menu at all.
DialogTemplate TemplateWith(std::vector<ControlTemplate> controls, int id = 901) {
  DialogTemplate t;
  t.id = id;
  t.caption = "Dialog " + std::to_string(id);
  t.controls = std::move(controls);
  return t;
}

// Says which of the overridables a key or the close box reached.
class Routed : public CDialog {
 public:
  Routed(TestHost& host, const DialogTemplate& t) : CDialog(host, t) {}
  std::vector<std::string> log;
  // The entry is written before the base class runs. The base OnClose goes on to OnCancel, so a
  // close request logs "OnClose" and then "OnCancel"; logging afterwards would turn that order
  // round.
  void OnOK() override {
    log.push_back("OnOK");
    CDialog::OnOK();
  }
  void OnCancel() override {
    log.push_back("OnCancel");
    CDialog::OnCancel();
  }
  void OnClose() override {
    log.push_back("OnClose");
    CDialog::OnClose();
  }
};

// A table of one key press per case, compared with the exact list of handlers reached. An empty
// list is a real expectation: the key must reach neither an overridable nor a click handler.
TEST(DialogKeys, EnterEscAndTheCloseBoxReachTheirHandlers) {
  enum class Key { Enter, Esc, CloseBox, MenuClose };
  struct Case {
    const char* what;
    std::vector<ControlTemplate> controls;
    std::function<void(CDialog&)> before;  // where the person has put the focus; none: as opened
    Key key;
    std::vector<std::string> log;
  };
  // The default button is the one that confirms, while the cases move the focus to one of the
  // others. Enter therefore shows whether the focused button wins over the default one.
  const std::vector<ControlTemplate> overwrite = {Button(IDOK, "overwrite", BS_DEFPUSHBUTTON),
                                                  Button(1005, "overwrite all"),
                                                  Button(IDCANCEL, "cancel")};
  const ControlTemplate edit{1000, ControlKind::Edit, "", 0, 0, 50, 12, WS_VISIBLE | WS_TABSTOP};
  const Case cases[] = {
      {"Enter on a focused cancel button cancels, never confirms",
       overwrite,
       [](CDialog& d) { d.Item(IDCANCEL).UserFocus(); },
       Key::Enter,
       {"OnCancel"}},
      {"Enter clicks whichever push button has the focus",
       overwrite,
       [](CDialog& d) { d.Item(1005).UserFocus(); },
       Key::Enter,
       {"clicked 1005"}},
      {"Enter clicks the default button while another kind of control has the focus",
       {edit, Button(IDOK, "OK"), Button(1005, "overwrite all", BS_DEFPUSHBUTTON)},
       nullptr,
       Key::Enter,
       {"clicked 1005"}},
      {"Enter without a default button means OK",
       {edit, Button(IDOK, "OK"), Button(IDCANCEL, "Cancel")},
       nullptr,
       Key::Enter,
       {"OnOK"}},
      {"Enter clicks the default button while the dialog itself has the focus",
       {Button(IDOK, "OK", BS_DEFPUSHBUTTON), Button(1001, "Connect")},
       [](CDialog& d) {
         // The focus has to be on 1001 before it is disabled. Disabling the focused control is
         // what leaves the focus on the dialog itself; in the other order the button could not
         // take the focus and it would stay on OK.
         d.Item(1001).UserFocus();
         d.Item(1001).EnableWindow(false);
       },
       Key::Enter,
       {"OnOK"}},
      {"Enter does nothing while the default button is disabled",
       {Button(IDOK, "OK", BS_DEFPUSHBUTTON | WS_DISABLED)},
       nullptr,
       Key::Enter,
       {}},
      {"Enter presses nothing, not even the focused button, where OK is hidden and disabled",
       {{IDOK, ControlKind::PushButton, "OK", 0, 0, 50, 14, WS_DISABLED}, Button(1001, "Connect")},
       [](CDialog& d) { ASSERT_EQ(d.GetFocus(), d.GetDlgItem(1001)); },
       Key::Enter,
       {}},
      {"Esc cancels",
       {Button(IDOK, "OK"), Button(IDCANCEL, "Cancel")},
       nullptr,
       Key::Esc,
       {"OnCancel"}},
      {"Esc cancels also while Cancel is hidden",
       {{IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0, 50, 14, 0}},
       nullptr,
       Key::Esc,
       {"OnCancel"}},
      {"Esc does nothing while Cancel is disabled",
       {Button(IDCANCEL, "Exit", WS_DISABLED)},
       nullptr,
       Key::Esc,
       {}},
      {"the close box is a close request",
       {Button(IDCANCEL, "Cancel")},
       nullptr,
       Key::CloseBox,
       {"OnClose", "OnCancel"}},
      {"so is Close in the window menu", {}, nullptr, Key::MenuClose, {"OnClose", "OnCancel"}},
  };
  // Host and dialog are built anew for each case, because a handled key may end the dialog and the
  // log has to start empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost host;
    Routed d(host, TemplateWith(c.controls));
    // Only these two ids get click handlers, and a case whose template lacks them simply never
    // fires them. IDOK and IDCANCEL are left without one, since a handler for IDOK would replace
    // OnOK and the log would no longer show the overridable.
    for (int id : {1001, 1005}) {
      d.On(id, BN_CLICKED, [&d, id] { d.log.push_back("clicked " + std::to_string(id)); });
    }
    host.Open(d);
    // Runs after Open, so it overrides the focus chosen at start-up. A case with nullptr holds an
    // empty std::function, and calling that would throw.
    if (c.before) c.before(d);
    switch (c.key) {
      case Key::Enter:
        d.UserPressEnter();
        break;
      case Key::Esc:
        d.UserPressEscape();
        break;
      case Key::CloseBox:
        d.UserCloseBox();
        break;
      case Key::MenuClose:
        d.UserSysCommand(SC_CLOSE | 0x2);  // the low four bits are the platform's own
        break;
    }
    EXPECT_EQ(d.log, c.log);
  }
}

// Both ways of pressing OK, Enter through the default button and a direct click, must run the
// registered handler, hence two clicks. As OnOK is not reached, nothing ends the dialog.
TEST(DialogKeys, AHandlerForOkTakesThePlaceOfOnOK) {
  TestHost host;
  Routed d(host, TemplateWith({Button(IDOK, "Store Exec", BS_DEFPUSHBUTTON)}));
  int clicks = 0;
  d.On(IDOK, BN_CLICKED, [&] { ++clicks; });
  host.Open(d);
  d.UserPressEnter();
  d.Item(IDOK).UserClick();
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(d.log.empty());
  EXPECT_FALSE(d.HasEnded());
}

// The first three controls each fail one condition: the static text is no tab stop, 1011 is
// disabled and 1012 lacks WS_VISIBLE. The list box is the first to meet them all.
TEST(DialogStart, TheFocusGoesToTheFirstUsableTabStop) {
  TestHost host;
  std::vector<std::string> log;
  DialogTemplate t = TemplateWith({
      {-1, ControlKind::StaticText, "Program List", 0, 0, 50, 8, WS_VISIBLE},
      Button(1011, "Back up (all) >>", WS_DISABLED),
      {1012, ControlKind::PushButton, "hidden", 0, 0, 50, 14, WS_TABSTOP},
      {1004, ControlKind::ListBox, "", 0, 0, 50, 50, WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY},
      Button(IDOK, "OK"),
  });
  CDialog d(host, t);
  // Registered before Open because the start-up focus is given while the dialog opens, and the
  // notification would otherwise be missed.
  d.On(1004, LBN_SETFOCUS, [&] { log.push_back("list focus"); });
  host.Open(d);
  EXPECT_EQ(d.GetFocus(), d.GetDlgItem(1004));
  EXPECT_EQ(log, std::vector<std::string>{"list focus"});

  // From 1004 the next stop is OK, the last control. The second Tab wraps to the top and again
  // passes over the static text, the disabled button and the hidden one.
  d.UserTab();
  EXPECT_EQ(d.GetFocus(), d.GetDlgItem(IDOK));
  d.UserTab();  // round again
  EXPECT_EQ(d.GetFocus(), d.GetDlgItem(1004));
}

TEST(DialogStart, OnInitDialogReturningFalseKeepsTheFocusItChose) {
  class ChoosesFocus : public CDialog {
   public:
    using CDialog::CDialog;
    BOOL OnInitDialog() override {
      CDialog::OnInitDialog();
      // Cancel is the second tab stop, so the result differs from the start-up choice, which would
      // be OK. Returning FALSE is what tells the dialog to leave this focus alone.
      GotoDlgCtrl(GetDlgItem(IDCANCEL));
      return FALSE;
    }
  };
  TestHost host;
  ChoosesFocus d(host, TemplateWith({Button(IDOK, "OK"), Button(IDCANCEL, "Cancel")}));
  host.Open(d);
  EXPECT_EQ(d.GetFocus(), d.GetDlgItem(IDCANCEL));
}

// The focus leaves a control that is disabled or hidden for the dialog itself, the host is told,
// and Tab goes on from the place the focus had.
TEST(DialogFocus, ADisabledOrHiddenFocusGoesToTheDialogAndTabGoesOnFromThere) {
  // The state can change through the window calls or directly through the style bits, and both
  // routes must drop the focus in the same way.
  enum class How { Disable, Hide, StyleDisabled, StyleHidden };
  struct Case {
    const char* what;
    int loses;
    How how;
    bool backwards;
    int then;
  };
  const Case cases[] = {
      {"disabled: Tab goes to the next usable stop after it", 1006, How::Disable, false, 1004},
      {"hidden: Shift+Tab goes to the stop before it", 1006, How::Hide, true, 1001},
      {"disabled through its style: Tab wraps round", 1017, How::StyleDisabled, false, 1001},
      {"hidden through its style: Shift+Tab wraps round", 1001, How::StyleHidden, true, 1017},
  };
  // The left half of the main dialog, with a disabled stop and a control that is no stop.
  const DialogTemplate t = TemplateWith({
      Button(1001, "Connect"),
      Button(1006, "Exit"),
      Button(1011, "Back up (all) >>", WS_DISABLED),
      {-1, ControlKind::StaticText, "Program List", 0, 0, 50, 8, WS_VISIBLE},
      {1004, ControlKind::ListBox, "", 0, 0, 50, 50, WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY},
      {1002, ControlKind::Edit, "", 0, 0, 50, 12, WS_VISIBLE},
      Button(1017, "Disconnect"),
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost host;
    CDialog d(host, t);
    int listFocus = 0;
    d.On(1004, LBN_SETFOCUS, [&] { ++listFocus; });
    host.Open(d);
    Control& loses = d.Item(c.loses);
    loses.UserFocus();
    // GetFocus is the dialog's own view and ShownFocus is what the host was told. Both are checked
    // throughout, since a focus moved without telling the host would show up in just one of them.
    ASSERT_EQ(host.ShownFocus(d), &loses);
    // 1002 does not hold the focus, so changing its state must not be mistaken for the loss of the
    // focused control.
    d.Item(1002).EnableWindow(false);
    EXPECT_EQ(d.GetFocus(), &loses) << "another control's change leaves the focus alone";

    switch (c.how) {
      case How::Disable:
        loses.EnableWindow(false);
        break;
      case How::Hide:
        loses.ShowWindow(false);
        break;
      case How::StyleDisabled:
        loses.ModifyStyle(0, WS_DISABLED);
        break;
      case How::StyleHidden:
        loses.ModifyStyle(WS_VISIBLE, 0);
        break;
    }
    EXPECT_EQ(d.GetFocus(), nullptr);
    EXPECT_EQ(host.ShownFocus(d), nullptr) << "the host shows the focus on the dialog itself";
    // This refused request must also leave the remembered place untouched, because the Tab below
    // still starts from where `loses` stands.
    loses.SetFocus();
    EXPECT_EQ(d.GetFocus(), nullptr) << "a control that cannot take input is not given the focus";

    // Traced for the first case: from 1006, Tab passes the disabled 1011 and the static text and
    // lands on 1004. For 1017 nothing follows, so it wraps to 1001; Shift+Tab from 1001 wraps to
    // 1017.
    d.UserTab(c.backwards);
    EXPECT_EQ(d.GetFocus(), &d.Item(c.then));
    EXPECT_EQ(host.ShownFocus(d), &d.Item(c.then));
    // The list is told of the focus once when Tab reaches it and not at all in the cases that end
    // elsewhere, so passing over it must not notify.
    EXPECT_EQ(listFocus, c.then == 1004 ? 1 : 0);
  }
}

// A dialog that opened with no usable tab stop has no place to go on from: Tab starts at the
// first stop, Shift+Tab at the last.
TEST(DialogFocus, TabInADialogWhereNoControlEverHadTheFocusStartsAtAnEnd) {
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
    TestHost host;
    CDialog d(host,
              TemplateWith({Button(1001, "Connect", WS_DISABLED), Button(1006, "Exit", WS_DISABLED),
                            Button(1017, "Disconnect", WS_DISABLED)}));
    host.Open(d);
    ASSERT_EQ(d.GetFocus(), nullptr);
    // Enabling a control does not hand it the focus, so the dialog now has three usable stops and
    // still no place to go on from.
    for (int id : {1001, 1006, 1017}) d.Item(id).EnableWindow(true);
    d.UserTab(backwards);
    EXPECT_EQ(d.GetFocus(), &d.Item(backwards ? 1017 : 1001));
  }
}

// The Program Information Edit layout: two groups, the second begun by a static text.
DialogTemplate RadioTemplate() {
  // The order in the template counts, not the ids: 1021 is index 0 of the first group and 1020 is
  // index 1. WS_GROUP on the "Protection" text closes the first group, and WS_GROUP on 1023 opens
  // the second, so that 1023 is index 0 there.
  return TemplateWith({
      Button(IDOK, "OK", BS_DEFPUSHBUTTON),
      {-1, ControlKind::StaticText, "Recall Lock", 0, 0, 43, 10, WS_VISIBLE},
      Radio(1021, "Clear", WS_GROUP),
      Radio(1020, "Set"),
      {-1, ControlKind::StaticText, "Protection", 0, 0, 43, 10, WS_VISIBLE | WS_GROUP},
      Radio(1023, "Clear", WS_GROUP),
      Radio(1022, "Set"),
  });
}

class RadioDialog : public CDialog {
 public:
  explicit RadioDialog(TestHost& host) : CDialog(host, RadioTemplate()) {}
  // -1 stands for no radio checked, in both directions of the exchange. Left like this, the dialog
  // opens with both groups blank.
  int recallLockChoice = -1;
  int protectionChoice = -1;
  // The same function loads and saves; the direction comes with `dx`. A group is named by its
  // first radio, the one that carries WS_GROUP.
  void DoDataExchange(DataExchange& dx) override {
    dx.Radio(1021, recallLockChoice);
    dx.Radio(1023, protectionChoice);
  }
};

TEST(DialogRadios, AClickChecksOneButtonOfItsOwnGroup) {
  TestHost host;
  RadioDialog d(host);
  std::vector<int> clicked;
  d.On(1020, BN_CLICKED, [&] { clicked.push_back(1020); });
  host.Open(d);  // nothing checked yet
  // Clicks in both groups come first, so that the last click on 1020 has something to clear in its
  // own group (1021) and something it must leave alone in the other (1023).
  d.Item(1021).UserClick();
  d.Item(1023).UserClick();
  d.Item(1020).UserClick();

  EXPECT_EQ(d.Item(1021).GetCheck(), 0);
  EXPECT_EQ(d.Item(1020).GetCheck(), 1);
  EXPECT_EQ(d.Item(1023).GetCheck(), 1);  // the other group is left alone
  EXPECT_EQ(d.Item(1022).GetCheck(), 0);
  EXPECT_EQ(clicked, std::vector<int>{1020});

  d.Item(1022).EnableWindow(false);  // as for program 01
  // A click on a disabled radio is ignored, so 1022 does not take the check from 1023.
  d.Item(1022).UserClick();
  EXPECT_EQ(d.Item(1023).GetCheck(), 1);
}

// An arrow moves the focus and also clicks the radio it lands on, which is why the notifications
// are compared too. With two radios in a group, Right and Left reach the same neighbour, one by
// stepping and the other by wrapping.
TEST(DialogRadios, ArrowsMoveAndCheckWithinTheGroupOnly) {
  struct Case {
    const char* what;
    int from;
    bool backwards;
    int disabled;  // 0: none
    int focus;     // afterwards
    int checked;   // the radio of `from`'s group checked afterwards; 0: none
  };
  const Case cases[] = {
      {"Right from Clear checks Set", 1021, false, 0, 1020, 1020},
      {"past the group's last radio it wraps to its first", 1020, false, 0, 1021, 1021},
      {"Left wraps the other way", 1021, true, 0, 1020, 1020},
      {"the second group keeps to itself", 1023, false, 0, 1022, 1022},
      {"a disabled radio is passed over, so the focus stays", 1023, false, 1022, 1023, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost host;
    RadioDialog d(host);
    std::vector<int> clicked;
    for (int id : {1020, 1021, 1022, 1023}) {
      d.On(id, BN_CLICKED, [&clicked, id] { clicked.push_back(id); });
    }
    host.Open(d);
    if (c.disabled != 0) d.Item(c.disabled).EnableWindow(false);
    // Gives the focus without a click, so nothing is checked when the arrow is pressed. That is
    // what lets the case with the disabled neighbour expect no check and no notification at all.
    d.GotoDlgCtrl(&d.Item(c.from));
    d.UserArrow(c.backwards);
    EXPECT_EQ(d.GetFocus(), &d.Item(c.focus));
    // Goes through the whole group of the starting radio, so a second button left checked would
    // fail as well as a missing check.
    for (win::Control* member : d.RadioGroupOf(d.Item(c.from))) {
      EXPECT_EQ(member->GetCheck(), member->GetDlgCtrlID() == c.checked ? 1 : 0)
          << member->GetDlgCtrlID();
    }
    EXPECT_EQ(clicked, c.checked != 0 ? std::vector<int>{c.checked} : std::vector<int>{});
  }
  // From a push button an arrow moves as Tab does.
  TestHost host;
  // The first usable stop after OK is 1021, as the static text between them is no tab stop.
  RadioDialog d(host);
  host.Open(d);
  d.GotoDlgCtrl(&d.Item(IDOK));
  d.UserArrow(false);
  EXPECT_EQ(d.GetFocus(), &d.Item(1021));
}

TEST(DialogRadios, DataExchangeGivesTheIndexInTheGroup) {
  TestHost host;
  RadioDialog d(host);
  // Set before Open, because opening copies the members into the buttons. Index 1 of the first
  // group is 1020 and index 0 of the second is 1023.
  d.recallLockChoice = 1;
  d.protectionChoice = 0;
  host.Open(d);  // loads the choices into the buttons
  EXPECT_EQ(d.Item(1020).GetCheck(), 1);
  EXPECT_EQ(d.Item(1023).GetCheck(), 1);

  d.Item(1021).UserClick();
  // SetCheck clears this one button without checking its neighbour, which leaves the group blank;
  // a click could not do that. Saving then gives -1.
  d.Item(1023).SetCheck(0);
  d.UpdateData(TRUE);
  EXPECT_EQ(d.recallLockChoice, 0);
  EXPECT_EQ(d.protectionChoice, -1);  // nothing checked

  // No UpdateData call follows: the new index 1 can reach the member only through the save in
  // OnOK.
  d.Item(1022).UserClick();
  d.Item(IDOK).UserClick();  // OnOK saves before it ends the dialog
  EXPECT_EQ(d.protectionChoice, 1);
  EXPECT_EQ(d.Result(), IDOK);
}

TEST(DialogExchange, TextAndControlBindTheTemplatesControls) {
  class Bound : public CDialog {
   public:
    using CDialog::CDialog;
    Control* list = nullptr;
    std::string name = "ORIGINAL";
    void DoDataExchange(DataExchange& dx) override {
      // Binding stores a pointer to the dialog's own control, so `list` is null until Open has run
      // the exchange. Text copies instead: what is typed reaches `name` only at the next
      // UpdateData(TRUE).
      dx.Control(1004, list);
      dx.Text(1000, name);
    }
  };
  TestHost host;
  Bound d(host, TemplateWith({{1000, ControlKind::Edit, "", 0, 0, 50, 12, WS_VISIBLE},
                              {1004, ControlKind::ListBox, "", 0, 0, 50, 50, WS_VISIBLE}}));
  host.Open(d);
  EXPECT_EQ(d.list, d.GetDlgItem(1004));
  EXPECT_EQ(d.Item(1000).GetWindowText(), "ORIGINAL");
  d.Item(1000).UserType("Hall 2");
  d.UpdateData(TRUE);
  EXPECT_EQ(d.name, "Hall 2");
}

TEST(DialogExchangeDeathTest, BindingAControlTheTemplateLacksStopsWithItsIds) {
  class Wrong : public CDialog {
   public:
    using CDialog::CDialog;
    Control* missing = nullptr;
    void DoDataExchange(DataExchange& dx) override { dx.Control(1391, missing); }
  };
  // Host and dialog are built inside the statement, which runs in a child process that is expected
  // to die. Open is enough to trigger it, as it runs the first data exchange. The pattern asks for
  // both the dialog's id and the control's.
  EXPECT_DEATH(
      {
        TestHost host;
        Wrong d(host, TemplateWith({Button(IDOK, "OK")}, 1046));
        host.Open(d);
      },
      "dialog 1046 .*no control with ID 1391");
}

TEST(DialogWindowMenu, StandardItemsAndTheEditsOfTheMainDialog) {
  TestHost host;
  CDialog d(host, TemplateWith({}));
  host.Open(d);
  SystemMenu* menu = d.GetSystemMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Texts(), (std::vector<std::string>{"&Restore", "&Move", "&Size", "Mi&nimize",
                                                     "Ma&ximize", "", "&Close\tAlt+F4"}));
  EXPECT_EQ(menu->Items()[6].command, SC_CLOSE);

  // Positions count separators and shift after a deletion. With nine items, position 4 is Maximize
  // and goes first, so that position 2 is still Size. Seven items remain, numbered 0 to 6, and
  // deleting position 7 must therefore fail.
  menu->AppendSeparator();
  menu->AppendItem(0x0010, "&About D700BK...");
  EXPECT_TRUE(menu->DeleteByPosition(4));
  EXPECT_TRUE(menu->DeleteByPosition(2));
  EXPECT_FALSE(menu->DeleteByPosition(7));
  EXPECT_EQ(d.GetSystemMenu(), menu);  // the same menu on every call
  EXPECT_EQ(menu->Texts(), (std::vector<std::string>{"&Restore", "&Move", "Mi&nimize", "",
                                                     "&Close\tAlt+F4", "", "&About D700BK..."}));
  EXPECT_EQ(menu->Items().back().command, 0x0010u);

  DialogTemplate noMenu = TemplateWith({});
  // This style replaces the default and leaves out WS_SYSMENU; without that bit there is no menu
  // to hand out, hence the null pointer.
  noMenu.style = DS_MODALFRAME | WS_CAPTION | WS_POPUP;
  CDialog plain(host, noMenu);
  EXPECT_EQ(plain.GetSystemMenu(), nullptr);
}

TEST(DialogWindowMenu, MinimiseAndRestoreAreKeptOtherCommandsIgnored) {
  TestHost host;
  Routed d(host, TemplateWith({}));
  host.Open(d);
  d.UserSysCommand(SC_MINIMIZE);
  EXPECT_TRUE(d.IsIconic());
  // The window is already minimised, so an unsupported command that changed the state by mistake
  // would show in IsIconic. The empty log shows that none of these commands was taken for a close
  // request.
  d.UserSysCommand(SC_MAXIMIZE);
  d.UserSysCommand(SC_MOVE);
  d.UserSysCommand(0x0010);
  EXPECT_TRUE(d.IsIconic());
  EXPECT_TRUE(d.log.empty());
  d.UserSysCommand(SC_RESTORE);
  EXPECT_FALSE(d.IsIconic());
}

TEST(DialogMessages, TheCaptionIsTheApplicationsName) {
  TestHost host;
  host.SetAppName("tool");
  CDialog d(host, TemplateWith({}));
  host.Open(d);
  // Scripted before the box is shown, because MessageBox does not return until it has been
  // answered.
  host.OnAnyMessage(IDOK);
  // The form without a caption takes the application's name, not the dialog's own caption; the
  // second box below passes its caption explicitly and keeps it.
  d.MessageBox("File not found!", MB_ICONWARNING);
  host.OnAnyMessage(IDOK);
  d.MessageBox("Bad baud rate", "Communicate Set up Error!", MB_ICONWARNING);
  EXPECT_EQ(host.Messages()[0].caption, "tool");
  EXPECT_EQ(host.Messages()[1].caption, "Communicate Set up Error!");
}

}  // namespace
