#include "platform/win/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace win {

namespace {

// A missing control is a mistake in a template or a handler, never something a user can cause:
// stop at once with the IDs so the mistake is found where it was made.
[[noreturn]] void MissingControl(const CDialog& dialog, int id, const char* what) {
  std::fprintf(stderr, "%s: dialog %d (\"%s\") has no control with ID %d\n", what,
               dialog.Template().id, dialog.Template().caption.c_str(), id);
  std::abort();
}

}  // namespace

// --- SystemMenu ---

SystemMenu::SystemMenu() {
  items_ = {
      {false, SC_RESTORE, "&Restore", true},     {false, SC_MOVE, "&Move", true},
      {false, SC_SIZE, "&Size", true},           {false, SC_MINIMIZE, "Mi&nimize", true},
      {false, SC_MAXIMIZE, "Ma&ximize", true},   {true, 0, "", true},
      {false, SC_CLOSE, "&Close\tAlt+F4", true},
  };
}

void SystemMenu::AppendSeparator() { items_.push_back({true, 0, "", true}); }

void SystemMenu::AppendItem(unsigned command, const std::string& text) {
  items_.push_back({false, command, text, true});
}

bool SystemMenu::DeleteByPosition(int position) {
  if (position < 0 || position >= static_cast<int>(items_.size())) return false;
  items_.erase(items_.begin() + position);
  return true;
}

std::vector<std::string> SystemMenu::Texts() const {
  std::vector<std::string> texts;
  for (const MenuItem& item : items_) texts.push_back(item.separator ? "" : item.text);
  return texts;
}

// --- DataExchange ---

void DataExchange::Control(int id, win::Control*& member) {
  win::Control* c = dialog_.GetDlgItem(id);
  if (c == nullptr) MissingControl(dialog_, id, "DataExchange::Control");
  member = c;
}

void DataExchange::Text(int id, std::string& value) {
  win::Control* c = dialog_.GetDlgItem(id);
  if (c == nullptr) MissingControl(dialog_, id, "DataExchange::Text");
  if (save_)
    value = c->GetWindowText();
  else
    c->SetWindowText(value);
}

void DataExchange::Radio(int firstId, int& value) {
  win::Control* first = dialog_.GetDlgItem(firstId);
  if (first == nullptr) MissingControl(dialog_, firstId, "DataExchange::Radio");
  const std::vector<win::Control*> group = dialog_.RadioGroupOf(*first);
  if (save_) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i]->GetCheck()) {
        value = static_cast<int>(i);
        break;
      }
    }
  } else {
    for (size_t i = 0; i < group.size(); ++i) group[i]->SetCheck(static_cast<int>(i) == value);
  }
}

// --- CDialog ---

CDialog::CDialog(Host& host, const DialogTemplate& tmpl)
    : host_(host),
      tmpl_(tmpl),
      caption_(tmpl.caption),
      bigIcon_(tmpl.iconId),
      smallIcon_(tmpl.iconId) {}

CDialog::~CDialog() { host_.WindowDestroyed(*this); }

int CDialog::DoModal() {
  // Running the same object twice at once has no meaning; refuse as the platform does.
  if (running_) return -1;
  const int result = host_.RunModal(*this);
  RunEnded();
  return result;
}

void CDialog::EndDialog(int result) {
  result_ = result;
  const bool first = !ended_;
  ended_ = true;
  if (running_ && first) host_.DialogEnded(*this);
}

void CDialog::CreateControls() {
  focus_ = nullptr;
  focusLeft_ = nullptr;
  controls_.clear();
  for (const ControlTemplate& c : tmpl_.controls) {
    controls_.push_back(std::make_unique<win::Control>(*this, c));
  }
  sysMenu_.reset();  // a new window starts with the standard menu
  minimized_ = false;
  running_ = true;
  ended_ = false;
  result_ = 0;
}

void CDialog::RunEnded() { running_ = false; }

void CDialog::InitDialog() {
  if (OnInitDialog() && !ended_) {
    if (Control* first = FirstTabStop()) GotoDlgCtrl(first);
  }
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() { OnCommand(IDCANCEL, BN_CLICKED); }

void CDialog::OnSysCommand(unsigned command, long) {
  switch (command & 0xFFF0) {
    case SC_CLOSE:
      OnClose();
      break;
    case SC_MINIMIZE:
      minimized_ = true;
      host_.WindowChanged(*this);
      break;
    case SC_RESTORE:
      minimized_ = false;
      host_.WindowChanged(*this);
      break;
    default:
      break;  // moving, sizing and maximising change nothing the model keeps
  }
}

void CDialog::OnCommand(int id, int code) {
  // Copied first: a handler may register further handlers or end the dialog.
  std::vector<std::function<void()>> run;
  auto [from, to] = handlers_.equal_range({id, code});
  for (auto it = from; it != to; ++it) run.push_back(it->second);
  if (!run.empty()) {
    for (auto& handler : run) handler();
    return;
  }
  if (code == BN_CLICKED && id == IDOK) OnOK();
  if (code == BN_CLICKED && id == IDCANCEL) OnCancel();
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  DataExchange dx(*this, saveAndValidate != FALSE);
  DoDataExchange(dx);
  return TRUE;
}

void CDialog::On(int id, int code, std::function<void()> handler) {
  handlers_.emplace(std::make_pair(id, code), std::move(handler));
}

Control* CDialog::GetDlgItem(int id) const {
  for (const auto& c : controls_) {
    if (c->GetDlgCtrlID() == id) return c.get();
  }
  return nullptr;
}

Control& CDialog::Item(int id) const {
  Control* c = GetDlgItem(id);
  if (c == nullptr) MissingControl(*this, id, "CDialog::Item");
  return *c;
}

void CDialog::GotoDlgCtrl(Control* control) { SetFocusFromModel(control); }

Control* CDialog::FirstTabStop() const {
  for (const auto& c : controls_) {
    if (c->HasStyle(WS_TABSTOP) && c->CanTakeInput()) return c.get();
  }
  return nullptr;
}

Control* CDialog::DefaultButton() const {
  for (const auto& c : controls_) {
    if (c->IsDefaultButton()) return c.get();
  }
  Control* ok = GetDlgItem(IDOK);
  return ok != nullptr && ok->Kind() == ControlKind::PushButton ? ok : nullptr;
}

std::vector<Control*> CDialog::RadioGroupOf(const Control& member) const {
  int at = -1;
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i].get() == &member) at = static_cast<int>(i);
  }
  std::vector<Control*> group;
  if (at < 0) return group;
  int start = at;
  while (start > 0 && !controls_[start]->HasStyle(WS_GROUP)) --start;
  for (size_t i = start; i < controls_.size(); ++i) {
    if (static_cast<int>(i) > start && controls_[i]->HasStyle(WS_GROUP)) break;
    if (controls_[i]->Kind() == ControlKind::RadioButton) group.push_back(controls_[i].get());
  }
  return group;
}

void CDialog::SetWindowText(const std::string& caption) {
  caption_ = caption;
  host_.WindowChanged(*this);
}

SystemMenu* CDialog::GetSystemMenu() {
  if ((tmpl_.style & WS_SYSMENU) == 0) return nullptr;
  if (!sysMenu_) sysMenu_ = std::make_unique<SystemMenu>();
  return sysMenu_.get();
}

void CDialog::SetIcon(int iconId, bool big) {
  (big ? bigIcon_ : smallIcon_) = iconId;
  host_.WindowChanged(*this);
}

int CDialog::MessageBox(const std::string& text, unsigned type) {
  return host_.MessageBox(this, text, host_.AppName(), type);
}

int CDialog::MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  return host_.MessageBox(this, text, caption, type);
}

void CDialog::Notify(Control& from, int code) { OnCommand(from.GetDlgCtrlID(), code); }

void CDialog::SetFocusFromModel(Control* control) {
  // Focusing the window that already has the focus is no change, so nothing is sent.
  if (control == focus_) return;
  // Keys must never reach a control that cannot take them; the platform refuses as well.
  if (control != nullptr && !control->CanTakeInput()) return;
  if (control == nullptr) focusLeft_ = focus_;
  focus_ = control;
  host_.FocusChanged(*this, control);
  if (control != nullptr && control->Kind() == ControlKind::ListBox &&
      control->HasStyle(LBS_NOTIFY)) {
    Notify(*control, LBN_SETFOCUS);
  }
}

void CDialog::ReleaseFocusIfUnusable(Control& control) {
  if (focus_ == &control && !control.CanTakeInput()) SetFocusFromModel(nullptr);
}

// --- what a person does ---

void CDialog::UserPressEnter() {
  Control* target = DefaultButton();
  // A default button kept hidden and disabled is the dialog saying that Enter has nothing to
  // press: the main dialog ends only through its close path, and its buttons act on a click or
  // Space alone.
  if (target != nullptr && !target->IsWindowVisible() && !target->IsWindowEnabled()) return;
  if (focus_ != nullptr && focus_->Kind() == ControlKind::PushButton) target = focus_;
  if (target == nullptr || !target->CanTakeInput()) return;
  OnCommand(target->GetDlgCtrlID(), BN_CLICKED);
}

void CDialog::UserPressEscape() {
  Control* cancel = GetDlgItem(IDCANCEL);
  if (cancel != nullptr && !cancel->IsWindowEnabled()) return;
  OnCommand(IDCANCEL, BN_CLICKED);
}

void CDialog::UserCloseBox() { OnSysCommand(SC_CLOSE, 0); }

void CDialog::UserSysCommand(unsigned command) { OnSysCommand(command, 0); }

namespace {

// Going round `ring` one way from `from`, the first control that `takes`, `from` itself last;
// nullptr when none does. Where `from` is not in the ring the round begins at its first control
// (its last, backwards).
Control* NextRound(const std::vector<Control*>& ring, const Control* from, bool backwards,
                   const std::function<bool(const Control&)>& takes) {
  const int n = static_cast<int>(ring.size());
  const auto found = std::find(ring.begin(), ring.end(), from);
  const int at = found != ring.end() ? static_cast<int>(found - ring.begin()) : backwards ? n : -1;
  for (int step = 1; step <= n; ++step) {
    Control* c = ring[((at + (backwards ? -step : step)) % n + n) % n];
    if (takes(*c)) return c;
  }
  return nullptr;
}

}  // namespace

void CDialog::UserTab(bool backwards) {
  std::vector<Control*> all;
  for (const auto& c : controls_) all.push_back(c.get());
  // From the focused control, or from the one that last lost the focus to the dialog; from
  // nowhere, Tab starts at the first tab stop and Shift+Tab at the last.
  const Control* from = focus_ != nullptr ? focus_ : focusLeft_;
  Control* to = NextRound(all, from, backwards, [](const Control& c) {
    return c.HasStyle(WS_TABSTOP) && c.CanTakeInput();
  });
  if (to != nullptr) SetFocusFromModel(to);
}

void CDialog::UserArrow(bool backwards) {
  Control* from = focus_;
  if (from == nullptr || from->Kind() != ControlKind::RadioButton) return UserTab(backwards);
  // The radio that has the focus is clicked by no arrow: a group without another radio that can
  // take input keeps it as it is.
  Control* to = NextRound(RadioGroupOf(*from), from, backwards,
                          [from](const Control& c) { return &c != from && c.CanTakeInput(); });
  if (to != nullptr) to->UserClick();
}

}  // namespace win
