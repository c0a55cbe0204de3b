/*
 * Works out label text from template geometry alone, so no window has to exist. Both label queries
 * first reject an index out of range or a kind that carries its own name, then search the static
 * texts for one placed beside or above the control within the same group box. Nothing is cached:
 * each call scans the template again, and the pointers passed between the helpers point into its
 * control list.
 */
#include "platform/win/dialog_template.h"

namespace win {

const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
      return "push button";
    case ControlKind::RadioButton:
      return "radio button";
    case ControlKind::Edit:
      return "edit";
    case ControlKind::ListBox:
      return "list box";
    case ControlKind::ComboBox:
      return "combo box";
    case ControlKind::StaticText:
      return "static text";
    case ControlKind::GroupBox:
      return "group box";
    case ControlKind::Icon:
      return "icon";
    case ControlKind::EtchedLine:
      return "etched line";
    case ControlKind::ProgressBar:
      return "progress bar";
  }
  return "control";
}

namespace {

bool TakesALabel(ControlKind kind) {
  return kind == ControlKind::Edit || kind == ControlKind::ListBox ||
         kind == ControlKind::ComboBox || kind == ControlKind::ProgressBar;
}

// With prefixes on, "Save && &Load" becomes "Save & Load": the first of a doubled "&" is skipped
// and the second kept, while a single one vanishes.
std::string AsShown(const ControlTemplate& c) {
  std::string out;
  for (size_t i = 0; i < c.text.size(); ++i) {
    const char ch = c.text[i];
    if (ch == '&' && !(c.style & SS_NOPREFIX)) {
      if (i + 1 < c.text.size() && c.text[i + 1] == '&') out += c.text[++i];
      continue;
    }
    if (ch == ' ' || ch == '\n' || ch == '\t') {
      // Testing for an empty result drops leading blanks as well as repeated ones.
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The group box `c` stands in, or nullptr.
const ControlTemplate* GroupOf(const DialogTemplate& t, const ControlTemplate& c);

// The label static text of `c`, or nullptr.
const ControlTemplate* LabelOf(const DialogTemplate& t, const ControlTemplate& c) {
  const ControlTemplate* left = nullptr;
  const ControlTemplate* above = nullptr;
  const ControlTemplate* group = GroupOf(t, c);
  for (const ControlTemplate& s : t.controls) {
    // A label stands in the same group box as what it labels.
    if (s.kind != ControlKind::StaticText || AsShown(s).empty() || GroupOf(t, s) != group) {
      continue;
    }
    // The row test uses the label's vertical middle: at y 22 and height 8 it is 26, inside an edit
    // spanning 20 to 32. The 2 units of slack let a label slightly overlap its control.
    const int middle = s.y + s.cy / 2;
    if (middle >= c.y && middle <= c.y + c.cy && s.x + s.cx <= c.x + 2) {
      if (left == nullptr || s.x > left->x) left = &s;
    } else if (s.y + s.cy <= c.y + 2 && s.x < c.x + c.cx && c.x < s.x + s.cx) {
      if (above == nullptr || s.y > above->y) above = &s;
    }
  }
  return left != nullptr ? left : above;
}

// The whole rectangle must fit, shared edges included; the first enclosing box in template order
// wins.
const ControlTemplate* GroupOf(const DialogTemplate& t, const ControlTemplate& c) {
  for (const ControlTemplate& g : t.controls) {
    if (g.kind == ControlKind::GroupBox && c.x >= g.x && c.y >= g.y && c.x + c.cx <= g.x + g.cx &&
        c.y + c.cy <= g.y + g.cy) {
      return &g;
    }
  }
  return nullptr;
}

}  // namespace

std::string AccessibleLabel(const DialogTemplate& tmpl, size_t index) {
  if (index >= tmpl.controls.size() || !TakesALabel(tmpl.controls[index].kind)) return {};
  const ControlTemplate& c = tmpl.controls[index];
  const ControlTemplate* label = LabelOf(tmpl, c);
  if (label == nullptr) return {};
  bool shared = false;
  for (const ControlTemplate& other : tmpl.controls) {
    // Compares shown text, not pointers, so two separate labels reading alike also count as
    // shared.
    if (&other != &c && TakesALabel(other.kind) && LabelOf(tmpl, other) != nullptr &&
        AsShown(*LabelOf(tmpl, other)) == AsShown(*label)) {
      shared = true;
    }
  }
  const ControlTemplate* group = shared ? GroupOf(tmpl, c) : nullptr;
  return group != nullptr ? AsShown(*group) + " " + AsShown(*label) : AsShown(*label);
}

int LabelIndex(const DialogTemplate& tmpl, size_t index) {
  if (index >= tmpl.controls.size() || !TakesALabel(tmpl.controls[index].kind)) return -1;
  const ControlTemplate* label = LabelOf(tmpl, tmpl.controls[index]);
  // The subtraction is valid because the label points into this same vector.
  return label == nullptr ? -1 : static_cast<int>(label - tmpl.controls.data());
}

const ControlTemplate* DialogTemplate::Find(int controlId) const {
  for (const ControlTemplate& c : controls) {
    if (c.id == controlId) return &c;
  }
  return nullptr;
}

}  // namespace win
