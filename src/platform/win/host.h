// The host: what stands between the window model and a screen (QtHost) or a test (TestHost).
//
// Everything runs on one thread. RunModal returns only when the dialog has called EndDialog; while
// it runs, the timers of every open window keep being delivered, also under message boxes and file
// dialogs (this is how replies are gathered while a sub-dialog is open). A timer is delivered by
// calling CDialog::DispatchTimer; a handler may open a nested modal loop, in which the same timer
// may fire again, as on the platform the tool comes from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace win {

class CDialog;
class Control;

// A request for the common open or save dialog.
struct FileDialogRequest {
  bool open = true;
  // Filter in the framework's form: "Text one(*.a)|*.a|All Files (*.*)|*.*||".
  std::string filter;
  std::string defaultExtension;  // without the dot; appended when a name is typed without one
  std::string initialFileName;   // full path, a folder, or empty
  unsigned flags = 0;            // OFN_*
  CDialog* owner = nullptr;
};

struct FileDialogResult {
  std::string path;      // full path
  std::string fileName;  // file name with extension
};

class Host {
 public:
  virtual ~Host() = default;

  // Modal dialogs. Called by CDialog::DoModal; builds the windows of the dialog's controls, calls
  // CDialog::InitDialog, runs the nested loop until EndDialog, then removes the windows and kills
  // the dialog's timers. Returns the EndDialog result.
  virtual int RunModal(CDialog& dialog) = 0;
  // Called by CDialog::EndDialog so the host can leave that dialog's loop.
  virtual void DialogEnded(CDialog& dialog) = 0;

  // Window timers: SetTimer starts or restarts timer `id` of `window`; ids are per window.
  virtual void SetTimer(CDialog& window, int id, int periodMs) = 0;
  virtual void KillTimer(CDialog& window, int id) = 0;
  // Readiness of a descriptor, for a window that would otherwise look at it on a quick tick:
  // while watched, timer `id` of `window` also ticks as soon as `fd` polls readable (characters
  // wait, or the line hung up), and again after each tick while it still does; its own period
  // goes on as set. Watching again replaces the descriptor. The window must read what waits, or
  // stop watching, on such a tick. False when this host cannot watch: the timer's ticks alone
  // come. The watch ends with UnwatchReadable, or with the window's run.
  virtual bool WatchReadable(CDialog& /*window*/, int /*id*/, int /*fd*/) { return false; }
  virtual void UnwatchReadable(CDialog& /*window*/, int /*id*/) {}

  // A message box; waits for the user. `type` is MB_* flags. Returns IDOK or IDCANCEL.
  virtual int MessageBox(CDialog* owner, const std::string& text, const std::string& caption,
                         unsigned type) = 0;

  // The common file dialogs; nothing when the user cancels.
  virtual std::optional<FileDialogResult> AskFile(const FileDialogRequest& request) = 0;

  // The wait cursor: shown or not, never counted.
  virtual void SetWaitCursor(bool on) = 0;
  virtual bool WaitCursorShown() const = 0;

  // The application's name: the executable's base name without extension ("d700bk").
  virtual std::string AppName() const = 0;

  // Monotonic milliseconds since the host started (virtual in the test host).
  virtual int64_t NowMs() const = 0;

  // The model tells the host what to mirror. Default: nothing to mirror.
  virtual void ControlChanged(CDialog&, Control&) {}
  // The dialog's focus moved to `control`; nullptr: to the dialog itself, no control has it. The
  // screen shows the focus where the model has it and nowhere else.
  virtual void FocusChanged(CDialog&, Control*) {}
  virtual void WindowChanged(CDialog&) {}  // caption, icon, minimised state
  // The dialog object is being destroyed: forget it (its timers, any window still shown for it).
  virtual void WindowDestroyed(CDialog&) {}
};

}  // namespace win
