// Dialog templates: the layout of a dialog as data. Both hosts build their controls from the same
// template, so what a test sees is what the screen shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace win {

enum class ControlKind {
  PushButton,   // BS_DEFPUSHBUTTON in style makes it the default button
  RadioButton,  // automatic radio button; WS_GROUP starts a group
  Edit,         // ES_MULTILINE in style makes it multi-line
  ListBox,      // LBS_EXTENDEDSEL in style gives extended selection, else single selection
  ComboBox,     // drop-down list (CBS_DROPDOWNLIST), no typing
  StaticText,
  GroupBox,
  Icon,        // iconId names the icon resource
  EtchedLine,  // static etched horizontal line
  ProgressBar  // a bar from 0 to its maximum, with the control's text shown on it
};

const char* ControlKindName(ControlKind kind);

// One control of a template. Positions are dialog units; `text` is the text exactly as the
// resource holds it (blanks included, "&" marks a mnemonic unless SS_NOPREFIX).
struct ControlTemplate {
  int id = -1;  // -1 for controls without an ID (IDC_STATIC)
  ControlKind kind = ControlKind::StaticText;
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = WS_VISIBLE;
  int iconId = 0;
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int cx = 0, cy = 0;  // size of the client area in dialog units
  std::string fontName = "Arial";
  int fontPointSize = 8;
  uint32_t style = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | WS_POPUP;
  int iconId = 0;                         // window icon, 0 for none
  std::vector<ControlTemplate> controls;  // template order = tab order

  const ControlTemplate* Find(int controlId) const;
};

// What a screen reader calls control `index` of `tmpl`: a control without a text of its own (an
// edit, a list, a combo box, a progress bar) takes the static text that labels it, the one on its
// left on the same row or else the nearest one above it; where two controls of the dialog would
// then be called alike ("Program List" over both lists), each takes the title of the group box it
// stands in before it ("In KXR-D700 Program List"). Blanks are run together and "&" dropped, as
// the screen shows the label. Empty for a control that has a text of its own, or no label.
std::string AccessibleLabel(const DialogTemplate& tmpl, size_t index);
// The index in `tmpl` of the static text that labels control `index`, -1 for none.
int LabelIndex(const DialogTemplate& tmpl, size_t index);

}  // namespace win
