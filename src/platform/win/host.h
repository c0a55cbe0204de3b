// The host: what stands between the window model and a screen (QtHost) or a test (TestHost).
//
// Everything runs on one thread. RunModal returns only when the dialog has called EndDialog; while
// it runs, the timers of every open window, and of every other client of its scheduler (the
// engine, the operations), keep being delivered, also under message boxes and file dialogs (this
// is how replies are gathered while a sub-dialog is open). A window is one client of the
// scheduler (platform/sched/scheduler.h): its timers tick CDialog::DispatchTimer; a handler may
// open a nested modal loop, in which the same timer may fire again, as on the platform the tool
// comes from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sched/scheduler.h"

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

class Host : public sched::Scheduler {
 public:
  virtual ~Host() = default;

  // Modal dialogs. Called by CDialog::DoModal; builds the windows of the dialog's controls, calls
  // CDialog::InitDialog, runs the nested loop until EndDialog, then removes the windows and kills
  // the dialog's timers. Returns the EndDialog result.
  virtual int RunModal(CDialog& dialog) = 0;
  // Called by CDialog::EndDialog so the host can leave that dialog's loop.
  virtual void DialogEnded(CDialog& dialog) = 0;

  // Timers (sched::Scheduler): a window's timers are those of the dialog as a client; a host may
  // refuse them while the window is not shown, and ends them with the window's run.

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
