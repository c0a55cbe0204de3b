// LoopHost: the window host without a screen, on one loop. The command line's host
// (headless::HeadlessHost: the real clock, the command's answers) and the tests' host
// (testing_support::TestHost: a virtual clock, a scripted operator) are this host with a clock
// (clock.h) and an answer policy handed in.
//
// How it works. Nothing moves until some wait asks the host to: a modal run (DoModal), a message
// box, a file dialog, or the host's owner (RunFor, RunUntil). A wait repeatedly takes the next
// thing that can happen, in this order of preference:
//   1. the answer policy acts on the top window, if it may now;
//   2. a tick of a timer whose descriptor is watched (WatchReadable) and polls readable now;
//   3. the earliest due timer of any client, an open window or another (timers due at the same
//      moment fire in the order of their latest start, whichever client they belong to; a timer and
//      an answer due at the same moment: the timer first, as a tick already queued is handled
//      before a person's input);
// and waits on the clock until then, woken early when a watched descriptor becomes readable. A
// timer is due again one period after it fired (it is re-armed before the handler runs, so a
// handler that opens a message box sees its own timer again underneath, and a late tick does not
// come twice). Timers keep running under every modal dialog, message box and file dialog, as
// win::Host promises: the main dialog's engine gathers a reply while the Connect dialog is up.
//
// Message boxes and file dialogs are windows on the stack like dialogs: each waits, with the
// timers running, until the policy answers it. Every one is recorded, with its answer.
//
// When nothing can happen (no timer runs and the policy cannot act), or a wait outlasts its limit,
// the run cannot end by itself: the policy reports it (AnswerPolicy::ReportStuck) and throws Stuck.
// As on the platform, a timer can only be set on a window that is open (a modal run or Open);
// elsewhere SetTimer does nothing. Clients that are not windows (the engine, the operations) may
// start timers whenever they like, and keep them until they stop them or go. Periods below 10 ms
// run at 10 ms unless set otherwise. A window's timers die when its run ends. Declare the host
// before the dialogs, so that it outlives them.
#pragma once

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

#include "platform/loop/clock.h"
#include "platform/win/dialog.h"
#include "platform/win/host.h"

namespace loop {

// Thrown when a run cannot go on; what() says why.
class Stuck : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A message box as it was shown, and how it was answered.
struct MessageRecord {
  std::string text;
  std::string caption;
  unsigned type = 0;
  unsigned icon = 0;      // MB_ICON* (type & MB_ICONMASK)
  unsigned buttons = 0;   // MB_OK or MB_OKCANCEL (type & MB_TYPEMASK)
  int defaultButton = 0;  // IDOK or IDCANCEL
  int answer = 0;         // 0 while it is shown
  int64_t shownAtMs = 0;
  int ownerTemplateId = 0;  // 0 without owner
  // A warning or an error: something did not work.
  bool IsFailure() const;
  bool IsQuestion() const { return buttons == win::MB_OKCANCEL; }
};

struct FileDialogRecord {
  win::FileDialogRequest request;
  std::optional<std::string> answer;  // the path returned, nothing when cancelled
  int64_t atMs = 0;
};

struct WaitCursorChange {
  int64_t atMs = 0;
  bool on = false;
};

struct TimerInfo {
  const sched::Client* client = nullptr;
  const win::CDialog* window = nullptr;  // the client when it is a window
  int id = 0;
  int periodMs = 0;
  int64_t dueMs = 0;
};

// A window on the stack: a dialog (in a modal run, or opened without one), a message box, or a
// file dialog.
struct Window {
  enum class Kind { Modal, Opened, Message, File };
  Kind kind = Kind::Modal;
  win::CDialog* dialog = nullptr;   // Modal, Opened
  bool initialised = false;         // its InitDialog has returned
  size_t record = 0;                // Message, File: index into Messages() or FileDialogs()
  bool answered = false;            // Message, File
  int answer = 0;                   // Message
  std::optional<std::string> path;  // File: nothing when cancelled
  bool IsDialog() const { return kind == Kind::Modal || kind == Kind::Opened; }
};

// One wait of the loop, for a report: for a window (`window`) or for what the owner named.
struct Wait {
  std::string what;  // for a window: the kind of wait, which a report may name better
  const Window* window = nullptr;
  Time start{0};
  Time limit{0};  // Time::max(): none
};

// Who answers the windows: a scripted operator in tests, the command's decisions on the command
// line. Both hosts are their own policy (a private base, constructed before the LoopHost), so the
// script and the answers are set on the host a caller holds.
class AnswerPolicy {
 public:
  enum class Stall {
    NothingCanMove,  // no timer runs and the policy cannot act
    PastLimit,       // the wait reached its limit (Wait::limit)
  };

  // Acts on the top window if it may now: answers a box or a file dialog (LoopHost::Answer), or
  // acts on a dialog's controls as a person would. True when it did; the loop then looks again.
  virtual bool Act(Window& top) = 0;
  // When it will be able to act on `top` with nothing else happening first; nothing when it
  // waits for something else (a tick, another window).
  virtual std::optional<Time> ActsAt(const Window& top) const = 0;
  // `window` is gone: forget what was kept for it.
  virtual void WindowClosed(const Window& window) = 0;
  // The run cannot go on: says so (the innermost wait is `wait`) and throws Stuck.
  [[noreturn]] virtual void ReportStuck(Stall stall, const Wait& wait) = 0;

 protected:
  ~AnswerPolicy() = default;
};

class LoopHost : public win::Host {
 public:
  // `answers` is used only while the host runs a wait, never by the constructor or destructor.
  LoopHost(std::unique_ptr<Clock> clock, AnswerPolicy& answers, std::string appName = "d700bk");
  ~LoopHost() override;
  LoopHost(const LoopHost&) = delete;
  LoopHost& operator=(const LoopHost&) = delete;

  // --- settings ---
  void SetAppName(std::string name) { appName_ = std::move(name); }
  // The longest a modal run, box, file dialog or RunUntil may wait, in milliseconds; 0: no limit.
  void SetWaitLimitMs(int64_t ms);
  int64_t WaitLimitMs() const;
  // Timer periods below this run at this (10 ms, as on the platform; a host with a finer clock,
  // as Qt's, lets the fast exchange tick every millisecond).
  void SetMinimumTimerPeriodMs(int ms) { minimumPeriodMs_ = ms; }
  // Called after every timer tick, between the ticks: where a command follows a run's progress.
  void SetTickObserver(std::function<void()> observer) { tickObserver_ = std::move(observer); }

  // --- driving ---
  // Builds the dialog's controls and runs its initialisation without a loop of its own; the
  // window stays open (its timers run while the owner waits) until it ends itself (EndDialog) or
  // Close is called. False, doing nothing, when it is open already.
  bool Open(win::CDialog& dialog);
  void Close(win::CDialog& dialog);
  bool IsOpen(const win::CDialog& dialog) const;
  // Lets `ms` pass, delivering timers and answers on the way.
  void RunFor(int64_t ms);
  // Moves on until `done` holds; stuck (see above) when nothing can move or after `limitMs`
  // (the wait limit when negative). `what` names the wait in the report.
  void RunUntil(const std::function<bool()>& done, int64_t limitMs = -1,
                const std::string& what = "RunUntil");
  void RunUntil(const std::function<bool()>& done, const std::string& what) {
    RunUntil(done, -1, what);
  }

  // --- what happened ---
  const std::vector<MessageRecord>& Messages() const { return messages_; }
  const std::vector<FileDialogRecord>& FileDialogs() const { return fileDialogs_; }
  const std::vector<WaitCursorChange>& WaitCursorChanges() const { return waitCursor_; }
  const std::vector<int>& DialogsOpened() const { return dialogsOpened_; }
  // The top window's dialog, or nullptr when the top is a message box or a file dialog.
  win::CDialog* TopDialog() const;
  // The open windows, bottom first, and the waits running, innermost last.
  std::vector<const Window*> Windows() const;
  const std::vector<Wait>& Waits() const { return waits_; }
  std::optional<TimerInfo> Timer(const sched::Client& client, int id) const;
  bool HasTimer(const sched::Client& client, int id) const { return Timer(client, id).has_value(); }
  bool AnyTimer() const { return !timers_.empty(); }
  std::vector<TimerInfo> Timers() const;  // in the order they would fire
  // Timer ticks delivered so far.
  uint64_t Ticks() const { return ticks_; }
  // The control the model last told the host has the focus of `dialog`; nullptr when the dialog
  // itself has it (or the window is not open).
  const win::Control* ShownFocus(const win::CDialog& dialog) const;
  Time Now() const { return clock_->Now(); }

  // --- for the answer policy: answers a box or a file dialog on the stack ---
  void Answer(Window& box, int answer);
  void AnswerFile(Window& fileDialog, std::optional<std::string> path);

  // --- win::Host ---
  int RunModal(win::CDialog& dialog) override;
  void DialogEnded(win::CDialog& dialog) override;
  void StartTimer(sched::Client& client, int id, int periodMs) override;
  void StopTimer(sched::Client& client, int id) override;
  bool WatchReadable(sched::Client& client, int id, int fd) override;
  void UnwatchReadable(sched::Client& client, int id) override;
  void Forget(sched::Client& client) override;
  int MessageBox(win::CDialog* owner, const std::string& text, const std::string& caption,
                 unsigned type) override;
  std::optional<win::FileDialogResult> AskFile(const win::FileDialogRequest& request) override;
  void SetWaitCursor(bool on) override;
  bool WaitCursorShown() const override { return waitCursorOn_; }
  std::string AppName() const override { return appName_; }
  int64_t NowMs() const override;
  void FocusChanged(win::CDialog& dialog, win::Control* control) override;
  void WindowDestroyed(win::CDialog& dialog) override;

 private:
  struct TimerState {
    Time period{0};
    Time due{0};
    uint64_t startOrder = 0;
  };
  using TimerKey = std::pair<sched::Client*, int>;
  enum class AtDeadline { Return, Stuck };

  Window& Push(Window::Kind kind, win::CDialog* dialog, size_t record);
  void Remove(const Window* window);
  // Takes down the opened window of `dialog`, with its timers.
  void RemoveOpened(const win::CDialog& dialog);
  Window* Top();
  // Runs the loop until the box or file dialog `window` is answered; gives back how.
  Window AwaitAnswer(Window& window);
  void Loop(const std::function<bool()>& done, Time limit, AtDeadline atDeadline, Wait wait);
  std::optional<TimerKey> NextTimer() const;
  // Delivers the tick of one watched descriptor that polls readable now; false when none does.
  bool DeliverReadable();
  // Waits on the clock until `at`, or until a watched descriptor is readable; true at `at`.
  bool WaitUntil(Time at);
  // Ends the timers and the watches of `client`.
  void KillTimersOf(const sched::Client& client);
  // The open window `client` is, if it is one.
  const win::CDialog* DialogOf(const sched::Client& client) const;

  std::unique_ptr<Clock> clock_;
  AnswerPolicy& answers_;
  std::string appName_;
  Time waitLimit_ = Time::max();
  int minimumPeriodMs_ = 10;
  std::function<void()> tickObserver_;
  uint64_t timerOrder_ = 0;
  uint64_t ticks_ = 0;
  std::map<TimerKey, TimerState> timers_;
  std::map<TimerKey, int> watches_;  // the descriptor watched for each timer
  std::map<const win::CDialog*, const win::Control*> shownFocus_;
  std::list<std::unique_ptr<Window>> windows_;  // bottom first
  std::vector<Wait> waits_;
  std::vector<MessageRecord> messages_;
  std::vector<FileDialogRecord> fileDialogs_;
  std::vector<WaitCursorChange> waitCursor_;
  std::vector<int> dialogsOpened_;
  bool waitCursorOn_ = false;
};

}  // namespace loop
