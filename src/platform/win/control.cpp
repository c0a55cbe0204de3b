/*
 * Holds the state of one dialog control and applies to it both the requests of program code and
 * the actions of a person. An operation changes the fields, then calls Changed to tell the owning
 * dialog, and a notification, where there is one, goes out last, so a handler finds the new state
 * in place. Handlers may change the control in turn, so indexes are checked again after a focus
 * change or notification. lines_ and selected_ run in parallel, one flag per line; extended lists
 * read their selection from selected_, other lists from curSel_.
 */
#include "platform/win/control.h"

#include <algorithm>
#include <cctype>

#include "platform/win/dialog.h"

namespace win {

namespace {

// The platform's list boxes order their lines without regard to case.
int CompareNoCase(const std::string& a, const std::string& b) {
  // When one text is the start of the other, the shorter sorts first: "ab" comes before "ABC".
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 must pass
    // through unsigned char where char is signed.
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Asked by UserFocus only; SetFocus hands the request to the dialog without this test.
bool TakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
    case ControlKind::Edit:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
      return true;
    default:
      return false;
  }
}

}  // namespace

// style_ starts as the template's style and then changes on its own; Template() keeps returning
// the values the control was created with.
Control::Control(CDialog& owner, const ControlTemplate& tmpl)
    : owner_(owner),
      tmpl_(tmpl),
      id_(tmpl.id),
      kind_(tmpl.kind),
      style_(tmpl.style),
      iconId_(tmpl.iconId) {
  // A combo box shows its selected line, never the template text.
  if (kind_ != ControlKind::ComboBox && kind_ != ControlKind::ListBox) text_ = tmpl.text;
}

void Control::Changed() { owner_.ControlChanged(*this); }

void Control::Notify(int code) { owner_.Notify(*this, code); }

bool Control::IsSorted() const {
  if (kind_ == ControlKind::ListBox) return HasStyle(LBS_SORT);
  if (kind_ == ControlKind::ComboBox) return HasStyle(CBS_SORT);
  return false;
}

void Control::SetWindowText(const std::string& text) {
  text_ = text;
  // Old offsets could lie past the end of the new text, and UserReplaceSel relies on them being
  // inside it.
  selStart_ = selEnd_ = 0;
  Changed();
  // Handlers of one-line edits count on hearing about program changes too; multi-line edits
  // stay silent, which is what keeps a box's renderer from triggering itself.
  if (kind_ == ControlKind::Edit && !IsMultiLineEdit()) Notify(EN_CHANGE);
}

// A control that stops taking input gives up the focus before the host mirrors the change, as
// the platform drops the focus before it tells the window it was disabled: the host then never
// sees a focused control that cannot be used.
BOOL Control::EnableWindow(bool enable) {
  // Read before style_ changes, since the return value describes the state before the call.
  const BOOL wasDisabled = IsWindowEnabled() ? FALSE : TRUE;
  if (enable)
    style_ &= ~static_cast<uint32_t>(WS_DISABLED);
  else
    style_ |= WS_DISABLED;
  owner_.ReleaseFocusIfUnusable(*this);
  Changed();
  return wasDisabled;
}

void Control::ShowWindow(bool show) {
  if (show)
    style_ |= WS_VISIBLE;
  else
    style_ &= ~static_cast<uint32_t>(WS_VISIBLE);
  owner_.ReleaseFocusIfUnusable(*this);
  Changed();
}

void Control::ModifyStyle(uint32_t remove, uint32_t add) {
  // Removal comes first, so a bit given in both arguments ends up set.
  style_ = (style_ & ~remove) | add;
  owner_.ReleaseFocusIfUnusable(*this);
  Changed();
}

void Control::SetFocus() { owner_.GotoDlgCtrl(this); }

bool Control::HasFocus() const { return owner_.GetFocus() == this; }

// Touches this button alone and sends no notification; clearing the rest of a radio group is done
// in UserClick.
void Control::SetCheck(int check) {
  checked_ = check != 0;
  Changed();
}

// --- lists ---

int Control::GetText(int index, std::string& out) const {
  if (index < 0 || index >= GetCount()) return LB_ERR;
  out = lines_[index];
  return static_cast<int>(out.size());
}

// The other overload leaves its output untouched on a bad index, so the string is still empty
// then.
std::string Control::GetText(int index) const {
  std::string out;
  GetText(index, out);
  return out;
}

// Keeps the same line selected: with curSel_ 2, an insert at 1 or 2 makes it 3, and an insert at 3
// leaves it. A curSel_ of -1 stays, as index is never negative here.
void Control::ShiftSelectionForInsert(int index) {
  selected_.insert(selected_.begin() + index, 0);
  if (curSel_ >= index) ++curSel_;
}

void Control::ShiftSelectionForDelete(int index) {
  selected_.erase(selected_.begin() + index);
  if (curSel_ == index) {
    curSel_ = -1;
    if (kind_ == ControlKind::ComboBox) text_.clear();
  } else if (curSel_ > index) {
    --curSel_;
  }
}

void Control::ClampCaret() {
  const int count = GetCount();
  caret_ = std::clamp(caret_, 0, std::max(count - 1, 0));
  anchor_ = std::clamp(anchor_, 0, std::max(count - 1, 0));
  top_ = std::clamp(top_, 0, std::max(count - 1, 0));
}

int Control::AddString(const std::string& text) {
  if (!IsList()) return LB_ERR;
  int index = GetCount();
  if (IsSorted()) {
    // After any equal lines, so lines added in order keep that order.
    index = 0;
    while (index < GetCount() && CompareNoCase(lines_[index], text) <= 0) ++index;
  }
  lines_.insert(lines_.begin() + index, text);
  ShiftSelectionForInsert(index);
  Changed();
  return index;
}

// The position is taken as given even in a sorted list. An index equal to the count appends.
int Control::InsertString(int index, const std::string& text) {
  if (!IsList()) return LB_ERR;
  if (index == -1) index = GetCount();
  if (index < 0 || index > GetCount()) return LB_ERR;
  lines_.insert(lines_.begin() + index, text);
  ShiftSelectionForInsert(index);
  Changed();
  return index;
}

int Control::DeleteString(int index) {
  if (!IsList() || index < 0 || index >= GetCount()) return LB_ERR;
  // The line has to go before ClampCaret runs, which measures against the new count: with three
  // lines and the caret on 2, deleting one brings the caret to 1.
  lines_.erase(lines_.begin() + index);
  ShiftSelectionForDelete(index);
  ClampCaret();
  Changed();
  return GetCount();
}

void Control::ResetContent() {
  lines_.clear();
  selected_.clear();
  curSel_ = -1;
  caret_ = anchor_ = top_ = 0;
  if (kind_ == ControlKind::ComboBox) text_.clear();
  Changed();
}

int Control::SetSel(int index, bool select) {
  if (!IsExtended()) return LB_ERR;
  if (index == -1) {
    // Selecting or clearing every line leaves the caret and anchor where they are.
    std::fill(selected_.begin(), selected_.end(), select ? 1 : 0);
  } else {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    selected_[index] = select ? 1 : 0;
    // Selecting a line by program also moves the caret and anchor there, as the platform does.
    if (select) caret_ = anchor_ = index;
  }
  Changed();
  return 0;
}

int Control::GetSel(int index) const {
  if (!IsList() || index < 0 || index >= GetCount()) return LB_ERR;
  if (IsExtended()) return selected_[index] ? 1 : 0;
  return index == curSel_ ? 1 : 0;
}

int Control::GetSelCount() const {
  if (!IsExtended()) return LB_ERR;
  // Counting the value 1 works because selected_ is only ever given 0 or 1.
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), 1));
}

int Control::GetSelItems(int maxItems, int* out) const {
  if (!IsExtended()) return LB_ERR;
  int n = 0;
  // The caller's array needs room for maxItems entries or for the selected lines, whichever is
  // fewer; a maxItems of 0 or less writes nothing.
  for (int i = 0; i < GetCount() && n < maxItems; ++i) {
    if (selected_[i]) out[n++] = i;
  }
  return n;
}

std::vector<int> Control::GetSelItems() const {
  std::vector<int> items;
  if (!IsExtended()) return items;
  for (int i = 0; i < GetCount(); ++i) {
    if (selected_[i]) items.push_back(i);
  }
  return items;
}

int Control::SetCaretIndex(int index) {
  if (!IsList() || index < 0 || index >= GetCount()) return LB_ERR;
  caret_ = index;
  Changed();
  return 0;
}

int Control::SetCurSel(int index) {
  // Extended lists are refused; SetSel is their counterpart.
  if (!IsList() || IsExtended()) return LB_ERR;
  if (index < 0 || index >= GetCount()) {
    curSel_ = -1;
    if (kind_ == ControlKind::ComboBox) text_.clear();
    Changed();
    return LB_ERR;  // also for -1, as the platform answers
  }
  curSel_ = index;
  caret_ = index;
  if (kind_ == ControlKind::ComboBox) text_ = lines_[index];
  Changed();
  return index;
}

int Control::GetCurSel() const {
  if (!IsList()) return LB_ERR;
  if (IsExtended()) return GetSelCount() > 0 ? caret_ : LB_ERR;
  return curSel_ < 0 ? LB_ERR : curSel_;
}

void Control::SetTopIndex(int index) {
  top_ = std::clamp(index, 0, std::max(GetCount() - 1, 0));
  Changed();
}

// --- progress bars ---

void Control::SetRange(int maximum) {
  // pos_ is fitted to the new maximum: position 80 with a maximum of 50 becomes 50.
  rangeMax_ = std::max(maximum, 1);
  pos_ = std::clamp(pos_, 0, rangeMax_);
  Changed();
}

void Control::SetPos(int position) {
  pos_ = std::clamp(position, 0, rangeMax_);
  Changed();
}

// --- edits ---

void Control::SetEditSel(int start, int end) {
  const int len = static_cast<int>(text_.size());
  // For a text of 10 characters, (0, -1) selects all of it, (7, 2) is stored as 2 to 7, and (-1,
  // 4) puts a bare caret at 4.
  if (start < 0) {
    selStart_ = selEnd_ = std::clamp(end, 0, len);
  } else {
    if (end < 0 || end > len) end = len;
    start = std::min(start, len);
    selStart_ = std::min(start, end);
    selEnd_ = std::max(start, end);
  }
  Changed();
}

// --- what a person does ---

void Control::UserFocus() {
  if (!CanTakeInput() || !TakesFocus(kind_)) return;
  owner_.SetFocusFromModel(this);
}

void Control::UserClick() {
  if (!CanTakeInput()) return;
  switch (kind_) {
    case ControlKind::PushButton:
      UserFocus();
      Notify(BN_CLICKED);
      break;
    case ControlKind::RadioButton:
      UserFocus();
      // The others are cleared before this one is checked and BN_CLICKED goes out, so the handler
      // finds one checked button in the group. Clicking a button that is already checked still
      // notifies.
      for (Control* other : owner_.RadioGroupOf(*this)) {
        if (other != this && other->checked_) other->SetCheck(0);
      }
      SetCheck(1);
      Notify(BN_CLICKED);
      break;
    default:
      UserFocus();
      break;
  }
}

void Control::UserType(const std::string& text) {
  if (kind_ != ControlKind::Edit || !CanTakeInput() || HasStyle(ES_READONLY)) return;
  UserFocus();
  text_ = text;
  selStart_ = selEnd_ = static_cast<int>(text_.size());
  Changed();
  Notify(EN_CHANGE);
}

void Control::UserType(const std::string& text, int selStart, int selEnd) {
  if (kind_ != ControlKind::Edit || !CanTakeInput() || HasStyle(ES_READONLY)) return;
  UserFocus();
  text_ = text;
  const int len = static_cast<int>(text_.size());
  // Clamped against the new text, and a backwards selection is turned round: "abc" with 5 and 1
  // gives 1 to 3.
  selStart_ = std::clamp(std::min(selStart, selEnd), 0, len);
  selEnd_ = std::clamp(std::max(selStart, selEnd), 0, len);
  Changed();
  Notify(EN_CHANGE);
}

// Works on disabled and read-only edits too, and does not move the focus.
void Control::UserSelect(int selStart, int selEnd) {
  if (kind_ != ControlKind::Edit) return;
  const int len = static_cast<int>(text_.size());
  const int start = std::clamp(std::min(selStart, selEnd), 0, len);
  const int end = std::clamp(std::max(selStart, selEnd), 0, len);
  // An unchanged selection is not reported to the dialog.
  if (start == selStart_ && end == selEnd_) return;
  selStart_ = start;
  selEnd_ = end;
  Changed();
}

void Control::UserReplaceSel(const std::string& text) {
  if (kind_ != ControlKind::Edit || !CanTakeInput() || HasStyle(ES_READONLY)) return;
  UserFocus();
  // Needs selStart_ <= selEnd_ within the text, which every writer of these fields keeps.
  // Replacing 1 to 3 of "hello" with "XY" gives "hXYlo" and the caret at 3.
  text_.replace(selStart_, selEnd_ - selStart_, text);
  selStart_ = selEnd_ = selStart_ + static_cast<int>(text.size());
  Changed();
  Notify(EN_CHANGE);
}

void Control::UserClickLine(int index, ClickMods mods) {
  if (kind_ != ControlKind::ListBox || !CanTakeInput()) return;
  UserFocus();
  // The focus handler may have changed the list under the pointer.
  if (index < 0 || index >= GetCount()) return;
  if (IsExtended()) {
    switch (mods) {
      case ClickMods::None:
        std::fill(selected_.begin(), selected_.end(), 0);
        selected_[index] = 1;
        caret_ = anchor_ = index;
        break;
      case ClickMods::Shift: {
        std::fill(selected_.begin(), selected_.end(), 0);
        const int from = std::min(anchor_, index), to = std::max(anchor_, index);
        for (int i = from; i <= to; ++i) selected_[i] = 1;
        caret_ = index;
        break;
      }
      case ClickMods::Ctrl:
        // Toggles this line only; caret and anchor move here even when it becomes deselected.
        selected_[index] = selected_[index] ? 0 : 1;
        caret_ = anchor_ = index;
        break;
    }
  } else {
    curSel_ = caret_ = index;
  }
  Changed();
  if (HasStyle(LBS_NOTIFY)) Notify(LBN_SELCHANGE);
}

void Control::UserDoubleClickLine(int index) {
  if (kind_ != ControlKind::ListBox || !CanTakeInput()) return;
  // The first click runs in full, so LBN_SELCHANGE precedes LBN_DBLCLK. Its handler may have
  // shortened the list, hence the second index check.
  UserClickLine(index);
  if (index < 0 || index >= GetCount()) return;
  if (HasStyle(LBS_NOTIFY)) Notify(LBN_DBLCLK);
}

void Control::UserChoose(int index) {
  if (kind_ != ControlKind::ComboBox || !CanTakeInput()) return;
  UserFocus();
  if (index < 0 || index >= GetCount()) return;
  // SetCurSel copies the line into the combo's text, so the handler can already read it. Choosing
  // the current line again notifies as well.
  SetCurSel(index);
  Notify(CBN_SELCHANGE);
}

}  // namespace win
