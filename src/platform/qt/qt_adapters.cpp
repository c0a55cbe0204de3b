/*
 * Chooses the factory function that fits a control's kind, and supplies the default placement of a
 * widget and the conversion of an icon id to a pixmap.
 */
#include "platform/qt/qt_adapters.h"

#include <QWidget>

#include "res/icons.h"

namespace qt {

void ControlAdapter::Place(const QRect& rect) { Widget()->setGeometry(rect); }

std::unique_ptr<ControlAdapter> MakeAdapter(win::Control& control, AdapterSite& site,
                                            QWidget* window) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new kind. A value matching no case falls through to the null result.
  switch (control.Kind()) {
    case win::ControlKind::PushButton:
      return MakePushButton(control, site, window);
    case win::ControlKind::RadioButton:
      return MakeRadioButton(control, site, window);
    case win::ControlKind::Edit:
      return MakeEdit(control, site, window);
    case win::ControlKind::ListBox:
      return MakeListBox(control, site, window);
    case win::ControlKind::ComboBox:
      return MakeComboBox(control, site, window);
    case win::ControlKind::StaticText:
      return MakeStaticText(control, site, window);
    case win::ControlKind::GroupBox:
      return MakeGroupBox(control, site, window);
    case win::ControlKind::Icon:
      return MakeIcon(control, site, window);
    case win::ControlKind::EtchedLine:
      return MakeEtchedLine(control, site, window);
    case win::ControlKind::ProgressBar:
      return MakeProgressBar(control, site, window);
  }
  return nullptr;
}

QPixmap IconPixmap(int iconId) {
  const char* const* xpm = res::IconXpm(iconId);
  // Returns a null pixmap, so the XPM constructor below is never given a null pointer.
  if (xpm == nullptr) return {};
  return QPixmap(xpm);
}

}  // namespace qt
