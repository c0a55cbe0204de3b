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

const ControlTemplate* DialogTemplate::Find(int controlId) const {
  for (const ControlTemplate& c : controls) {
    if (c.id == controlId) return &c;
  }
  return nullptr;
}

}  // namespace win
