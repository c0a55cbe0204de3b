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

}  // namespace win
