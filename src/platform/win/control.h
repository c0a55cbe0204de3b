// A control as a model object.
//
// Program code changes the model through the framework-style operations below (SetWindowText,
// EnableWindow, InsertString ...); the host mirrors every change to the screen. What a person does
// arrives through the User* operations, which change the model the way the real control would and
// then send the notification to the owning dialog. The quirks handlers rely on are kept:
//  - SetWindowText on a single-line edit sends EN_CHANGE; on a multi-line edit it does not.
//    Typing (UserType) sends EN_CHANGE on both.
//  - Giving a list box the focus, by program or by the user, sends LBN_SETFOCUS (with LBS_NOTIFY).
//  - Selection changes made by program send nothing; selection by the user sends LBN_SELCHANGE.
//  - DeleteString/InsertString refuse an index past the end (LB_ERR) and change nothing.
//  - Only a control that can take input holds the focus: disabling or hiding the focused control
//    (EnableWindow, ShowWindow, ModifyStyle) moves the focus to the dialog itself, so that no
//    control has it, and SetFocus on a disabled or hidden control changes nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/win.h"

namespace win {

class CDialog;

// Keys held during a click on a list line.
enum class ClickMods { None, Shift, Ctrl };

class Control {
 public:
  Control(CDialog& owner, const ControlTemplate& tmpl);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  int GetDlgCtrlID() const { return id_; }
  ControlKind Kind() const { return kind_; }
  uint32_t Style() const { return style_; }
  bool HasStyle(uint32_t s) const { return (style_ & s) != 0; }
  const ControlTemplate& Template() const { return tmpl_; }
  CDialog& Owner() const { return owner_; }
  bool IsMultiLineEdit() const { return kind_ == ControlKind::Edit && HasStyle(ES_MULTILINE); }
  bool IsDefaultButton() const {
    return kind_ == ControlKind::PushButton && HasStyle(BS_DEFPUSHBUTTON);
  }

  // --- every control ---
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const { return text_; }
  BOOL EnableWindow(bool enable);  // returns TRUE if it was disabled before, as the framework does
  bool IsWindowEnabled() const { return !HasStyle(WS_DISABLED); }
  void ShowWindow(bool show);
  bool IsWindowVisible() const { return HasStyle(WS_VISIBLE); }
  void ModifyStyle(uint32_t remove, uint32_t add);
  void SetFocus();  // moves the dialog's focus here, when the control can take input
  bool HasFocus() const;

  // --- radio buttons ---
  int GetCheck() const { return checked_ ? 1 : 0; }
  void SetCheck(int check);

  // --- list boxes (and the lines of a combo box) ---
  int GetCount() const { return static_cast<int>(lines_.size()); }
  int GetText(int index, std::string& out) const;        // length, or LB_ERR
  std::string GetText(int index) const;                  // empty when out of range
  int AddString(const std::string& text);                // sorted position with LBS_SORT/CBS_SORT
  int InsertString(int index, const std::string& text);  // -1 appends; index > count: LB_ERR
  int DeleteString(int index);                           // remaining count, or LB_ERR
  void ResetContent();
  // Multiple selection (extended lists): select/deselect one line, or every line with index -1.
  int SetSel(int index, bool select = true);
  int GetSel(int index) const;  // >0 selected, 0 not, LB_ERR out of range
  int GetSelCount() const;
  int GetSelItems(int maxItems, int* out) const;  // indices in ascending order
  std::vector<int> GetSelItems() const;
  int GetCaretIndex() const { return caret_; }
  int SetCaretIndex(int index);
  // Single selection (single lists, combo boxes).
  int SetCurSel(int index);  // -1 clears; out of range clears and returns LB_ERR
  int GetCurSel() const;     // LB_ERR / CB_ERR when none
  int GetTopIndex() const { return top_; }
  void SetTopIndex(int index);

  const std::vector<std::string>& Lines() const { return lines_; }

  // --- edits: the selection, as character positions (start <= end); setting the text puts the
  // caret at the start ---
  void GetEditSel(int& start, int& end) const {
    start = selStart_;
    end = selEnd_;
  }
  void SetEditSel(int start, int end);  // clamped to the text; -1 as start removes the selection
  void ScrollCaret() {}                 // nothing to scroll in the model

  // --- progress bars: position 0 to the maximum; the window text is shown on the bar ---
  void SetRange(int maximum);  // at least 1; the position is kept within it
  int GetRangeMax() const { return rangeMax_; }
  void SetPos(int position);  // clamped to 0 .. maximum
  int GetPos() const { return pos_; }

  // --- icons ---
  int IconId() const { return iconId_; }

  // --- what a person does (hosts and scripted operators call these) ---
  bool CanTakeInput() const { return IsWindowEnabled() && IsWindowVisible(); }
  void UserClick();                        // buttons, radios
  void UserType(const std::string& text);  // edits: replaces the text, caret at its end
  // Edits: the text as the person left it, with the selection where the screen has it.
  void UserType(const std::string& text, int selStart, int selEnd);
  // Edits: the person moved the caret or the selection; nothing is sent, as on the platform.
  void UserSelect(int selStart, int selEnd);
  void UserReplaceSel(const std::string& text);  // edits: types (or pastes) at the caret
  void UserClickLine(int index, ClickMods mods = ClickMods::None);  // lists
  void UserDoubleClickLine(int index);                              // lists
  void UserChoose(int index);                                       // combo boxes
  void UserFocus();                                                 // click or tab into it

 private:
  void Changed();
  void Notify(int code);
  bool IsList() const { return kind_ == ControlKind::ListBox || kind_ == ControlKind::ComboBox; }
  bool IsExtended() const { return kind_ == ControlKind::ListBox && HasStyle(LBS_EXTENDEDSEL); }
  bool IsSorted() const;
  void ShiftSelectionForInsert(int index);
  void ShiftSelectionForDelete(int index);
  void ClampCaret();

  CDialog& owner_;
  ControlTemplate tmpl_;
  int id_;
  ControlKind kind_;
  uint32_t style_;
  std::string text_;
  bool checked_ = false;
  int iconId_ = 0;
  std::vector<std::string> lines_;
  std::vector<char> selected_;  // per line, for extended lists
  int curSel_ = -1;             // single lists and combos
  int caret_ = 0;
  int anchor_ = 0;  // Shift-click extends from here
  int top_ = 0;
  int selStart_ = 0, selEnd_ = 0;  // edits
  int pos_ = 0, rangeMax_ = 100;   // progress bars
};

}  // namespace win
