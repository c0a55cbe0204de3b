// Control adapters: one per control kind, between a win::Control and the Qt widget that shows it.
//
// QtHost makes one adapter for each control of a dialog it runs (MakeAdapter, the one place that
// looks at the kind) and leaves everything a kind does differently to it:
//  - making the widget from the control's template, on the dialog's window, and placing it;
//  - mirroring what the model holds (texts, lines, selection, check, range) onto the widget;
//  - handing what the person does with the widget to the model, through AdapterSite::UserInput,
//    which mirrors the widget again once the model has finished reacting.
// What every kind shares stays with the host: the enabled and visible state, the focus, the tab
// order and the keys of the dialog itself. Widgets belong to the dialog's window and go with it;
// an adapter never outlives its run, and never touches its widget once the window is gone.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win/control.h"

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

namespace qt {

struct DialogUnits;

// What an adapter may ask of the modal run that shows its control.
class AdapterSite {
 public:
  // The host is mirroring the model: what widgets signal now is not the person's doing.
  virtual bool Mirroring() const = 0;
  // The person's input from `control` is being handed to the model right now.
  virtual bool TakingInputFrom(const win::Control& control) const = 0;
  // Runs `input` as user input coming from `control`'s widget, then mirrors that widget once.
  virtual void UserInput(win::Control& control, const std::function<void()>& input) = 0;
  // Brings `control`'s widget in line with the model.
  virtual void Mirror(win::Control& control) = 0;
  // The dialog's font and the dialog units measured on it.
  virtual const QFont& Font() const = 0;
  virtual const DialogUnits& Units() const = 0;

 protected:
  ~AdapterSite() = default;
};

class ControlAdapter {
 public:
  virtual ~ControlAdapter() = default;
  ControlAdapter(const ControlAdapter&) = delete;
  ControlAdapter& operator=(const ControlAdapter&) = delete;

  win::Control& Control() const { return control_; }
  virtual QWidget* Widget() const = 0;

  // Places the widget where the template's rectangle `rect` (in pixels) says.
  virtual void Place(const QRect& rect);
  // Whether the widget can have the keyboard focus at all.
  virtual bool TakesFocus() const { return true; }
  // The objects besides the widget whose events the host watches for this control.
  virtual std::vector<QObject*> AlsoWatched() const { return {}; }
  // Shows what the model holds, apart from the enabled and visible state.
  virtual void Mirror() = 0;
  // True when mirroring must wait while the control's own input is being taken: replacing a
  // widget's text from inside its own change signal confuses it.
  virtual bool WaitsOutOwnInput() const { return false; }
  // After the person's input has been taken and mirrored.
  virtual void InputTaken() {}
  // A key pressed on the control the model has focused that the dialog's own keys left; true
  // when the adapter handled it.
  virtual bool Key(QKeyEvent*) { return false; }
  // True when a mouse press on the widget gives the model its focus itself, so that the focus Qt
  // hands the widget before the press is not the person's move.
  virtual bool PressTakesFocus() const { return false; }
  // A mouse press, double click, release or move on the widget or on one of AlsoWatched; true
  // when the widget must not see it.
  virtual bool Mouse(QObject*, QEvent*) { return false; }

 protected:
  ControlAdapter(win::Control& control, AdapterSite& site) : control_(control), site_(site) {}

  win::Control& control_;
  AdapterSite& site_;
};

// An adapter whose widget is a `W`, made on the dialog's window.
template <class W>
class AdapterOf : public ControlAdapter {
 public:
  QWidget* Widget() const final { return widget_; }

 protected:
  AdapterOf(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site), widget_(new W(window)) {}

  W* const widget_;
};

// The adapter of `control`'s kind, its widget made on `window`.
std::unique_ptr<ControlAdapter> MakeAdapter(win::Control& control, AdapterSite& site,
                                            QWidget* window);

// Icon resource `iconId` as a picture; empty when there is no such icon.
QPixmap IconPixmap(int iconId);

// The adapters of each kind, in the files named after them.
std::unique_ptr<ControlAdapter> MakePushButton(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeRadioButton(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeEdit(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeListBox(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeComboBox(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeStaticText(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeGroupBox(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeIcon(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeEtchedLine(win::Control&, AdapterSite&, QWidget* window);
std::unique_ptr<ControlAdapter> MakeProgressBar(win::Control&, AdapterSite&, QWidget* window);

}  // namespace qt
