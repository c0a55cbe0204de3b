// QtHost: the window model on a real screen, with Qt Widgets.
//
// A modal run builds one top-level window for the dialog and one widget per control of its
// template, placed at the template's positions converted from dialog units with the metrics of the
// dialog's font (Arial 8 pt, Liberation Sans where Arial is missing). The loop of a run is a nested
// QEventLoop, so the QTimers of every scheduler client (the windows, the engine, the operations)
// keep firing under any dialog, message box or file dialog opened on top; a watched descriptor
// (WatchReadable) ticks its timer through a QSocketNotifier as soon as it is readable. Each
// control's widget is made, mirrored and read by the adapter of its kind (qt_adapters.h); the host
// keeps what every kind shares: the enabled and visible state, the focus and tab order, the
// dialog's own keys, the timers and the boxes.
//
// Two directions, never mixed up:
//  - what the person does with a widget goes to the model through the User* operations of
//    win::Control and win::CDialog, which send the notifications;
//  - what the model changes comes back through ControlChanged / FocusChanged / WindowChanged and
//    is mirrored onto the widgets. Signals that mirroring itself raises are swallowed, so program
//    changes never come back as user input.
// The keyboard focus is the model's: Qt shows it on the widget of the model's focused control, or
// on the dialog's window itself when no control has it. Every move the person makes (a click,
// Tab, the arrow keys of buttons) is made by the model; every move Qt would make by itself (a
// disabled or hidden widget, a window coming back to the front) is undone, and a key that still
// reaches another widget is handed to the model's focus.
// Qt is never allowed to end a dialog on its own (Esc, the close box, QDialog::done): only
// CDialog::EndDialog ends a run.
//
// Texts cross as Latin-1, one byte per character, so a program name keeps its byte length; a
// character typed that Latin-1 lacks never reaches the model, and the widget drops it again.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/host.h"

class QWidget;
class QEventLoop;

namespace qt {

class DialogWindow;
class KeyMoves;

// What a message box was asked to show; handed to the message-box hook.
struct MessageBoxRequest {
  win::CDialog* owner = nullptr;
  std::string text;
  std::string caption;
  unsigned type = 0;  // MB_*
};

// Dialog units to pixels for one font, rounded as the platform rounds them.
struct DialogUnits {
  int baseX = 0;  // average character width
  int baseY = 0;  // character height
  static DialogUnits ForFont(const QFont& font);
  int X(int du) const;
  int Y(int du) const;
  QRect Rect(int x, int y, int cx, int cy) const;
};

class QtHost final : public win::Host {
 public:
  using FileDialogHook =
      std::function<std::optional<win::FileDialogResult>(const win::FileDialogRequest&)>;
  // Answers a message box instead of showing it: IDOK / IDCANCEL, or nothing to show it after all.
  using MessageBoxHook = std::function<std::optional<int>(const MessageBoxRequest&)>;

  // Needs a QApplication. `appName` is the caption of message boxes.
  explicit QtHost(std::string appName);
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  // --- win::Host ---
  int RunModal(win::CDialog& dialog) override;
  void DialogEnded(win::CDialog& dialog) override;
  void StartTimer(sched::Client& client, int id, int periodMs) override;
  void StopTimer(sched::Client& client, int id) override;
  bool WatchReadable(sched::Client& client, int id, int fd) override;
  void UnwatchReadable(sched::Client& client, int id) override;
  void Forget(sched::Client& client) override { KillTimersOf(client); }
  int MessageBox(win::CDialog* owner, const std::string& text, const std::string& caption,
                 unsigned type) override;
  std::optional<win::FileDialogResult> AskFile(const win::FileDialogRequest& request) override;
  void SetWaitCursor(bool on) override;
  bool WaitCursorShown() const override { return waitCursor_; }
  std::string AppName() const override { return appName_; }
  int64_t NowMs() const override { return clock_.elapsed(); }
  void ControlChanged(win::CDialog& dialog, win::Control& control) override;
  void FocusChanged(win::CDialog& dialog, win::Control* control) override;
  void WindowChanged(win::CDialog& dialog) override;
  void WindowDestroyed(win::CDialog& dialog) override;

  // --- for tests and screenshots ---
  void SetFileDialogHook(FileDialogHook hook) { fileHook_ = std::move(hook); }
  void SetMessageBoxHook(MessageBoxHook hook) { boxHook_ = std::move(hook); }
  // The window of a running dialog and the widget of one of its controls; nullptr when the
  // dialog is not running.
  QWidget* WidgetFor(const win::CDialog& dialog) const;
  QWidget* WidgetFor(const win::Control& control) const;
  bool TimerActive(const sched::Client& client, int id) const;

  // The window flags of a dialog with template style `dialogStyle` (win::DialogStyle): a close box
  // with WS_SYSMENU, minimise and maximise buttons only where the style names them.
  static Qt::WindowFlags WindowFlagsFor(uint32_t dialogStyle);
  // The font a template asks for, with the stand-in where that family is not installed.
  static QFont DialogFont(const win::DialogTemplate& tmpl);
  // "Text(*.a)|*.a|All Files (*.*)|*.*||" as Qt name filters: "Text(*.a)", "All Files (*.*)";
  // a name that does not end with its patterns gets them: "Both|*.a;*.b" is "Both (*.a *.b)".
  static QStringList ConvertFilter(const std::string& filter);
  // Texts between the model and the widgets, as Latin-1; FromQt leaves out what Latin-1 lacks.
  static QString ToQt(const std::string& text);
  static std::string FromQt(const QString& text);
  // File paths cross in the file system's own encoding (UTF-8 here), not as Latin-1: the bytes
  // must name the file that was chosen.
  static QString PathToQt(const std::string& path);
  static std::string PathFromQt(const QString& path);

 private:
  struct Run;
  friend class DialogWindow;
  friend class KeyMoves;

  Run* RunOf(const win::CDialog& dialog) const;
  void BuildWidgets(Run& run);
  void Mirror(Run& run, win::Control& control);
  void MirrorAll(Run& run);
  // The widget that shows the model's focus: its control's, or the window itself.
  QWidget* FocusTarget(const Run& run) const;
  // Puts Qt's focus where the model has it.
  void ShowFocus(Run& run);
  // A key reached `run`'s window: from now on it shows its focus frame.
  void KeyboardUsed(Run& run);
  void ShowFocusCues(Run& run);
  QWidget* TopWindow() const;
  void ActivateTopWindow();
  void ShowSystemMenu(Run& run, const QPoint& globalPos);
  void KillTimersOf(const sched::Client& client);
  void Retire(QTimer* timer);
  // Runs `input` as user input coming from `control`'s widget, then mirrors that widget once; an
  // edit is not mirrored while the model reacts to its own input (WaitsOutOwnInput).
  void UserInput(Run& run, win::Control& control, const std::function<void()>& input);

  std::string appName_;
  QElapsedTimer clock_;
  bool waitCursor_ = false;
  // The person's last input was a key rather than the mouse: a window opened now shows its focus
  // frame from the start.
  bool keyboardLast_ = false;
  FileDialogHook fileHook_;
  MessageBoxHook boxHook_;
  std::vector<Run*> runs_;  // innermost last
  using TimerKey = std::pair<const sched::Client*, int>;
  std::map<TimerKey, QTimer*> timers_;
  // The watched descriptors, each ticking its timer's key (QSocketNotifier).
  std::map<TimerKey, QSocketNotifier*> watches_;
  void Unwatch(std::map<TimerKey, QSocketNotifier*>::iterator watch);
  // Ticks posted and not yet delivered, each with its token; a restart or kill withdraws it.
  std::map<TimerKey, uint64_t> pendingTicks_;
  uint64_t lastTickToken_ = 0;
  // Posts one tick of `key` to `target`, unless one is already waiting; it is delivered only if
  // `source` (a timer, a watch) is still the one `sources` holds for that key then.
  template <typename Source>
  void PostTick(const TimerKey& key, Source* source, sched::Client* target,
                std::map<TimerKey, Source*>& sources);
  std::vector<QPointer<QTimer>> retiredTimers_;
  std::vector<QPointer<QSocketNotifier>> retiredNotifiers_;
};

}  // namespace qt
