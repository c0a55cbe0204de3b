// CDialog: a modal dialog built from a template.
//
// Life of a dialog: construct it (no window yet), call DoModal. The host builds the controls from
// the template and calls InitDialog, which runs OnInitDialog (whose base binds the control objects
// through DoDataExchange and moves the focus to the first tab stop when it returns TRUE). The
// nested loop then delivers notifications and timers until EndDialog. After DoModal the controls
// stay readable until the next DoModal or the dialog's destruction; its timers are gone.
//
// Routing, as in the framework:
//  - a notification from a control goes to OnCommand(id, code); handlers registered with On()
//    run first; BN_CLICKED of IDOK / IDCANCEL without a handler calls OnOK / OnCancel;
//  - Enter clicks the push button that has the focus; when no push button has it, Enter clicks
//    the default button (the BS_DEFPUSHBUTTON control, else IDOK), and nothing happens when that
//    button is disabled or hidden. So Enter on a focused "Cancel" cancels, never confirms;
//  - a dialog whose default button is both hidden and disabled has put Enter out of use (the main
//    dialog, which only its close path may end): there Enter presses nothing, not even a focused
//    push button, which Space still clicks;
//  - Esc sends IDCANCEL, unless the Cancel button exists and is disabled;
//  - the close box, Alt+F4 and the window menu's Close send the close request: OnClose, whose
//    default turns it into IDCANCEL.
//
// Focus: at most one control has it (GetFocus), and only one that can take input. When the
// focused control is disabled or hidden, the focus goes to the dialog itself: GetFocus() is
// nullptr, the host is told through FocusChanged, and keys reach no control until the person
// moves the focus again. Tab / Shift+Tab then go on from where the focus was: to the next /
// previous enabled, visible tab stop after / before the control that lost it, wrapping round.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/control.h"
#include "platform/win/dialog_template.h"
#include "platform/win/host.h"
#include "platform/win/win.h"

namespace win {

// The window menu: the standard items of a dialog with a window menu, as a list that handlers may
// change (AppendMenu, DeleteMenu by position). Hosts show it as the dialog's context menu.
struct MenuItem {
  bool separator = false;
  unsigned command = 0;
  std::string text;
  bool enabled = true;
};

class SystemMenu {
 public:
  SystemMenu();  // Restore, Move, Size, Minimize, Maximize, separator, Close
  void AppendSeparator();
  void AppendItem(unsigned command, const std::string& text);
  bool DeleteByPosition(int position);
  const std::vector<MenuItem>& Items() const { return items_; }
  std::vector<std::string> Texts() const;  // "" for separators

 private:
  std::vector<MenuItem> items_;
};

class CDialog;

// Binding of control objects and values by ID (the framework's data exchange).
class DataExchange {
 public:
  DataExchange(CDialog& dialog, bool saveAndValidate) : dialog_(dialog), save_(saveAndValidate) {}
  bool Saving() const { return save_; }
  // Binds the control with `id` to `member`; aborts with a clear message if the template lacks it.
  void Control(int id, win::Control*& member);
  // Transfers the text of an edit.
  void Text(int id, std::string& value);
  // Transfers a radio group starting at `firstId`: index of the checked button in the group, -1
  // none.
  void Radio(int firstId, int& value);

 private:
  CDialog& dialog_;
  bool save_;
};

class CDialog : public sched::Client {
 public:
  CDialog(Host& host, const DialogTemplate& tmpl);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // --- modal run ---
  int DoModal();
  void EndDialog(int result);
  bool IsRunning() const { return running_; }
  bool HasEnded() const { return ended_; }
  int Result() const { return result_; }

  // --- overridables ---
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(DataExchange&) {}
  virtual void OnOK();      // UpdateData(TRUE), then EndDialog(IDOK)
  virtual void OnCancel();  // EndDialog(IDCANCEL)
  virtual void OnClose();   // default: the cancel command
  virtual void OnTimer(int) {}
  virtual void OnSysCommand(unsigned command,
                            long param);  // default: Close → OnClose, Minimize/Restore
  virtual void OnCommand(int id, int code);
  // A shortcut key (a function key, or a letter with Ctrl) that the control with the focus and
  // the dialog's own keys left; true when the dialog took it. Default: none.
  virtual bool OnShortcut(unsigned /*virtualKey*/, bool /*ctrl*/) { return false; }
  // Files dropped on the window (the platform's WM_DROPFILES), for a dialog that takes them:
  // TakesDroppedFiles says whether it does at all, AcceptsFile which files a drop may bring,
  // OnDropFiles gets the paths of a drop.
  virtual bool TakesDroppedFiles() const { return false; }
  virtual bool AcceptsFile(const std::string& /*path*/) const { return false; }
  virtual void OnDropFiles(const std::vector<std::string>& /*paths*/) {}

  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // Registers a handler for (control id, notification code): the message map.
  void On(int id, int code, std::function<void()> handler);
  template <class D>
  void On(int id, int code, void (D::*handler)()) {
    D* self = static_cast<D*>(this);
    On(id, code, [self, handler] { (self->*handler)(); });
  }

  // --- controls ---
  Control* GetDlgItem(int id) const;
  Control& Item(int id) const;  // aborts with the ID when absent
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  Control* GetFocus() const { return focus_; }  // nullptr: the dialog itself has the focus
  void GotoDlgCtrl(Control* control);           // a control that cannot take input is refused
  Control* FirstTabStop() const;
  // The push button Enter clicks when no push button has the focus (BS_DEFPUSHBUTTON, else IDOK);
  // nullptr when the dialog has neither.
  Control* DefaultButton() const;
  // The radio buttons of the group `member` belongs to: from the control with WS_GROUP at or
  // before it up to the next control with WS_GROUP, in template order.
  std::vector<Control*> RadioGroupOf(const Control& member) const;

  // --- window ---
  Host& host() const { return host_; }
  const DialogTemplate& Template() const { return tmpl_; }
  std::string GetWindowText() const { return caption_; }
  void SetWindowText(const std::string& caption);
  SystemMenu* GetSystemMenu();  // nullptr when the dialog has no window menu
  void SetIcon(int iconId, bool big);
  int Icon(bool big) const { return big ? bigIcon_ : smallIcon_; }
  bool IsIconic() const { return minimized_; }
  void SetTimer(int id, int periodMs) { host_.StartTimer(*this, id, periodMs); }
  void KillTimer(int id) { host_.StopTimer(*this, id); }
  int MessageBox(const std::string& text, unsigned type = MB_OK);  // caption: the app name
  int MessageBox(const std::string& text, const std::string& caption, unsigned type);

  // --- called by hosts ---
  void
  CreateControls();   // builds the models from the template and starts a run; called by RunModal
  void RunEnded();    // the host has taken the window down (IsRunning() is false from now on)
  void InitDialog();  // runs OnInitDialog and applies its focus rule
  void DispatchTimer(int id) { OnTimer(id); }
  void Tick(int id) override { DispatchTimer(id); }
  bool TakesTicks() const override { return running_; }
  void Notify(Control& from, int code);      // from a control's model
  void SetFocusFromModel(Control* control);  // focus moved; sends LBN_SETFOCUS for lists
  // Called by a control whose style changed: if it has the focus and can no longer take input,
  // the focus goes to the dialog itself.
  void ReleaseFocusIfUnusable(Control& control);
  void ControlChanged(Control& control) { host_.ControlChanged(*this, control); }

  // --- what a person does ---
  void UserPressEnter();
  void UserPressEscape();
  void UserCloseBox();  // also Alt+F4
  void UserSysCommand(unsigned command);
  void UserTab(bool backwards = false);
  void UserDropFiles(const std::vector<std::string>& paths) { OnDropFiles(paths); }
  // A shortcut key pressed: OnShortcut's answer.
  bool UserShortcut(unsigned virtualKey, bool ctrl) { return OnShortcut(virtualKey, ctrl); }
  // An arrow key (Up and Left go backwards). On a radio button it moves the focus to the next or
  // previous radio of its group that can take input, wrapping round within the group, and checks
  // that one as a click would (the group's radios are automatic); a group with no other such
  // radio keeps the focus where it is. On any other control it moves the focus as Tab does.
  void UserArrow(bool backwards);

 private:
  Host& host_;
  DialogTemplate tmpl_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::multimap<std::pair<int, int>, std::function<void()>> handlers_;
  std::unique_ptr<SystemMenu> sysMenu_;
  std::string caption_;
  Control* focus_ = nullptr;
  // The control the focus last left for the dialog itself; Tab goes on from there.
  Control* focusLeft_ = nullptr;
  int bigIcon_ = 0, smallIcon_ = 0;
  bool minimized_ = false;
  bool running_ = false, ended_ = false;
  int result_ = 0;
};

// The application object: InitInstance runs the main dialog. One per process.
class CWinApp {
 public:
  explicit CWinApp(Host& host) : host_(host) {}
  virtual ~CWinApp() = default;
  virtual BOOL InitInstance() { return FALSE; }
  Host& host() const { return host_; }
  CDialog* mainWindow = nullptr;  // m_pMainWnd
  // Runs InitInstance; the process ends when it returns (FALSE: no message loop of our own).
  int Run() { return InitInstance() ? 0 : 0; }

 private:
  Host& host_;
};

}  // namespace win
