// Push buttons and radio buttons.
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/qt_adapters.h"
#include "platform/qt/qt_host.h"
#include "platform/win/dialog.h"

namespace qt {

namespace {

// The arrow keys on a button are the model's: within a radio group they move and check, from a
// push button they move the focus as Tab does.
bool ArrowKey(win::Control& button, QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      button.Owner().UserArrow(true);
      return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
      button.Owner().UserArrow(false);
      return true;
    default:
      return false;
  }
}

class PushButtonAdapter final : public AdapterOf<QPushButton> {
 public:
  PushButtonAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setText(QtHost::ToQt(control.Template().text));
    widget_->setAutoDefault(false);
    widget_->setDefault(control.IsDefaultButton());
    QObject::connect(widget_, &QPushButton::clicked, window, [this] {
      if (!site_.Mirroring()) site_.UserInput(control_, [this] { control_.UserClick(); });
    });
  }

  void Mirror() override { widget_->setText(QtHost::ToQt(control_.GetWindowText())); }
  bool Key(QKeyEvent* e) override { return ArrowKey(control_, e); }
};

class RadioButtonAdapter final : public AdapterOf<QRadioButton> {
 public:
  RadioButtonAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setText(QtHost::ToQt(control.Template().text));
    // The model keeps the groups; Qt's own exclusivity would join every radio of the window.
    widget_->setAutoExclusive(false);
    QObject::connect(widget_, &QRadioButton::clicked, window, [this] {
      if (site_.Mirroring()) return;
      site_.UserInput(control_, [this] { control_.UserClick(); });
      for (win::Control* member : control_.Owner().RadioGroupOf(control_)) site_.Mirror(*member);
    });
  }

  void Mirror() override {
    widget_->setText(QtHost::ToQt(control_.GetWindowText()));
    widget_->setChecked(control_.GetCheck() != 0);
  }

  bool Key(QKeyEvent* e) override { return ArrowKey(control_, e); }
};

}  // namespace

std::unique_ptr<ControlAdapter> MakePushButton(win::Control& control, AdapterSite& site,
                                               QWidget* window) {
  return std::make_unique<PushButtonAdapter>(control, site, window);
}

std::unique_ptr<ControlAdapter> MakeRadioButton(win::Control& control, AdapterSite& site,
                                                QWidget* window) {
  return std::make_unique<RadioButtonAdapter>(control, site, window);
}

}  // namespace qt
