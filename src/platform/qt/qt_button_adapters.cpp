// Push buttons and radio buttons.
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/qt_adapters.h"
#include "platform/qt/qt_host.h"
#include "platform/win/dialog.h"

namespace qt {

namespace {

// The arrow keys move the focus from a button to the next or previous tab stop, the way Qt's
// buttons move it along their focus chain, but as a move the model makes.
bool ArrowKey(win::Control& button, QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      button.Owner().UserTab(true);
      return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
      button.Owner().UserTab(false);
      return true;
    default:
      return false;
  }
}

class PushButtonAdapter final : public ControlAdapter {
 public:
  PushButtonAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new QPushButton(window)),
        button_(static_cast<QPushButton*>(Widget())) {
    button_->setText(QtHost::ToQt(control.Template().text));
    // Enter is the model's to route; Qt would press the focused button or its own default.
    button_->setAutoDefault(false);
    button_->setDefault(control.IsDefaultButton());
    QObject::connect(button_, &QPushButton::clicked, window, [this] {
      if (!site_.Mirroring()) site_.UserInput(control_, [this] { control_.UserClick(); });
    });
  }

  void Mirror() override { button_->setText(QtHost::ToQt(control_.GetWindowText())); }
  bool Key(QKeyEvent* e) override { return ArrowKey(control_, e); }

 private:
  QPushButton* button_;
};

class RadioButtonAdapter final : public ControlAdapter {
 public:
  RadioButtonAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new QRadioButton(window)),
        radio_(static_cast<QRadioButton*>(Widget())) {
    radio_->setText(QtHost::ToQt(control.Template().text));
    // The model keeps the groups; Qt's own exclusivity would join every radio of the window.
    radio_->setAutoExclusive(false);
    QObject::connect(radio_, &QRadioButton::clicked, window, [this] {
      if (site_.Mirroring()) return;
      site_.UserInput(control_, [this] { control_.UserClick(); });
      for (win::Control* member : control_.Owner().RadioGroupOf(control_)) site_.Mirror(*member);
    });
  }

  void Mirror() override {
    radio_->setText(QtHost::ToQt(control_.GetWindowText()));
    radio_->setChecked(control_.GetCheck() != 0);
  }

  bool Key(QKeyEvent* e) override { return ArrowKey(control_, e); }

 private:
  QRadioButton* radio_;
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
