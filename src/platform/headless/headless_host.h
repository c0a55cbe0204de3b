// HeadlessHost: the window host without a screen, for running the tool's own dialogs from a
// command line (d700bk-cli), in real time.
//
// How it works. Time is the machine's monotonic clock. A wait (a modal run, RunUntil) delivers the
// timers of every open window as they fall due: it sleeps in poll() until the next one is due,
// re-arms it one period on and calls the window's timer handler. Timers keep running under every
// modal dialog, as the window model promises (win::Host): the main dialog's engine gathers a reply
// while the Connect dialog is up. Timers due at the same moment fire in the order they were set.
//
// Nobody sits at a desk, so what a person would answer is decided before the run:
//  - a message box is recorded, handed to the message sink (default: its text on standard error)
//    and answered at once: by the first rule (AnswerMessages) whose text it contains, else OK
//    when OK is its only button and Cancel when it asks a question, since nobody agreed to it;
//  - a file dialog gets the path the command set (SetFileAnswer) as it stands: the user named the
//    file on the command line, so no extension is added. Without a path it is cancelled;
//  - a modal dialog whose template has an answer (OnDialog) is handed to that answer once it is up
//    and again after every timer tick while it is the top window, until the answer says it has
//    done all it will. The answer acts on the dialog's controls as a person would
//    (dialog.Item(id).UserClick()), so the dialog's own handlers decide what happens. A dialog
//    without an answer is left to end by itself (a handshake window that closes when it is done).
// A command may also Open() a dialog without a modal loop of its own (the main window, whose
// timers then run while the command waits in RunUntil) and act on it directly.
//
// When nothing can happen any more (no window has a timer and no answer can act), or a wait lasts
// longer than its limit, the run cannot end by itself: the host throws Stuck, whose text says what
// was waited for and which windows and timers were there. As on the platform, a timer can only be
// set on a window that is open; periods below 10 ms run at 10 ms. Declare the host before the
// dialogs it runs, so that it outlives them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/host.h"

namespace headless {

// Thrown when a run cannot go on; what() says why.
class Stuck : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A message box as it was shown and answered.
struct MessageRecord {
  std::string text;
  std::string caption;
  unsigned icon = 0;        // MB_ICON* (type & MB_ICONMASK)
  unsigned buttons = 0;     // MB_OK or MB_OKCANCEL (type & MB_TYPEMASK)
  int answer = 0;           // IDOK or IDCANCEL
  int ownerTemplateId = 0;  // 0 without owner
  // A warning or an error: something did not work.
  bool IsFailure() const;
  bool IsQuestion() const { return buttons == win::MB_OKCANCEL; }
};

class HeadlessHost : public win::Host {
 public:
  using Clock = std::chrono::steady_clock;
  // Acts on a dialog as a person would; returns true once it has done all it will for it.
  using DialogAnswer = std::function<bool(win::CDialog&)>;

  explicit HeadlessHost(std::string appName = "d700bk");
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // --- what the person would answer ---
  // A box whose text contains `textContains` gets `answer` (IDOK or IDCANCEL; a box with OK
  // alone always gets OK). Rules are tried in the order they were added.
  void AnswerMessages(std::string textContains, int answer);
  // The path every file dialog gets from now on; nothing: file dialogs are cancelled.
  void SetFileAnswer(std::optional<std::string> path) { fileAnswer_ = std::move(path); }
  // The answer for dialogs of template `templateId`; replaces an earlier one.
  void OnDialog(int templateId, DialogAnswer answer);

  // --- what the command sees ---
  // Called with every message box as it is shown; default: its text on standard error.
  void SetMessageSink(std::function<void(const MessageRecord&)> sink) { sink_ = std::move(sink); }
  // Called after every timer tick, between the ticks: where a command follows a run's progress.
  void SetTickObserver(std::function<void()> observer) { tickObserver_ = std::move(observer); }
  // The longest a single wait may last, in milliseconds; 0: no limit.
  void SetWaitLimitMs(int64_t ms) { waitLimitMs_ = ms; }

  const std::vector<MessageRecord>& Messages() const { return messages_; }
  const std::vector<win::FileDialogRequest>& FileDialogs() const { return fileDialogs_; }
  // Whether any open window has a timer running.
  bool AnyTimer() const { return !timers_.empty(); }

  // --- driving ---
  // Builds the dialog's controls and runs its initialisation without a loop of its own; the window
  // stays open (its timers run while the command waits) until it ends itself or Close is called.
  void Open(win::CDialog& dialog);
  void Close(win::CDialog& dialog);
  bool IsOpen(const win::CDialog& dialog) const;
  // Delivers timers and answers until `done` holds. Throws Stuck (see above); `what` names the
  // wait in its text.
  void RunUntil(const std::function<bool()>& done, const std::string& what);

  // --- win::Host ---
  int RunModal(win::CDialog& dialog) override;
  void DialogEnded(win::CDialog& dialog) override;
  void SetTimer(win::CDialog& window, int id, int periodMs) override;
  void KillTimer(win::CDialog& window, int id) override;
  int MessageBox(win::CDialog* owner, const std::string& text, const std::string& caption,
                 unsigned type) override;
  std::optional<win::FileDialogResult> AskFile(const win::FileDialogRequest& request) override;
  void SetWaitCursor(bool on) override { waitCursor_ = on; }
  bool WaitCursorShown() const override { return waitCursor_; }
  std::string AppName() const override { return appName_; }
  int64_t NowMs() const override;
  void WindowDestroyed(win::CDialog& dialog) override;

 private:
  struct Frame {
    win::CDialog* dialog = nullptr;
    bool modal = true;
    bool initialised = false;
    bool answerDone = false;
    bool answerDue = true;  // a tick came since the answer last acted
  };
  struct Timer {
    int periodMs = 0;
    Clock::time_point due;
    uint64_t order = 0;
  };
  using TimerKey = std::pair<win::CDialog*, int>;

  void Loop(const std::function<bool()>& done, const std::string& what);
  // Lets the top dialog's answer act when it may; true when it did.
  bool AnswerTop();
  std::optional<TimerKey> NextTimer() const;
  Frame* Top();
  void RemoveWindow(win::CDialog& dialog);
  void KillTimersOf(const win::CDialog& dialog);
  [[noreturn]] void Fail(const std::string& reason, const std::string& what) const;

  std::string appName_;
  Clock::time_point start_ = Clock::now();
  std::list<Frame> frames_;  // bottom first
  std::map<TimerKey, Timer> timers_;
  uint64_t timerOrder_ = 0;
  std::vector<std::pair<std::string, int>> rules_;
  std::map<int, DialogAnswer> answers_;
  std::optional<std::string> fileAnswer_;
  std::function<void(const MessageRecord&)> sink_;
  std::function<void()> tickObserver_;
  std::vector<MessageRecord> messages_;
  std::vector<win::FileDialogRequest> fileDialogs_;
  int64_t waitLimitMs_ = 0;
  bool waitCursor_ = false;
};

}  // namespace headless
