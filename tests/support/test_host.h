// TestHost: the window host for tests, with a virtual clock and a scripted operator.
//
// How it works. Time stands still until some wait asks the host to move it: a modal run (DoModal),
// a message box, a file dialog, or the test itself (RunFor, RunUntil). A wait repeatedly takes the
// next thing that can happen, in this order of preference:
//   1. the front step of the script, if its condition holds and its delay has passed;
//   2. the earliest due timer of any open window (timers due at the same moment fire in the order
//      of their latest SetTimer call; a timer and a script step due at the same moment: the timer
//      first, as a tick already queued is handled before the operator's input);
// and jumps the clock to it. A timer is due again one period after it fired (it is re-armed before
// the handler runs, so a handler that opens a message box sees its own timer again underneath).
// When nothing can happen, or a wait outlasts its limit (WaitLimitMs, one virtual hour unless set),
// the scenario is stuck: the host records a test failure and throws Stuck with a report of the
// open windows, their timers, the script and the last message boxes.
//
// The script is a queue of steps, taken strictly in order. A step waits until its window is the
// top one (a dialog with a template id, a message box whose text contains a substring, a file
// dialog), then waits its delay (After), then acts:
//
//   host.OnDialog(174, [](win::CDialog& d) { d.Item(1248).UserChoose(1); d.Item(1).UserClick(); });
//   host.OnMessage("Dalete", win::IDOK).After(500);
//   host.OnFileDialog("/tmp/x/all.kxb");
//
// Scenario tests may also Open() a dialog without a modal loop (its timers run while the test
// waits with RunFor / RunUntil) and drive it directly: `main.Item(1001).UserClick()`.
//
// The host keeps what it was told of each open window's focus (ShownFocus), as a screen shows it:
// a test can check that the model told it, and a report names it.
//
// As on the platform: a timer can only be set on a window that is open (a modal run or Open);
// elsewhere SetTimer does nothing. Periods below 10 ms run at 10 ms. A window's timers die when
// its run ends. Declare the host before the dialogs, so that it outlives them.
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

#include "platform/win/dialog.h"
#include "platform/win/host.h"

namespace testing_support {

// Thrown when a scenario cannot go on; what() is the report.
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
  const win::CDialog* window = nullptr;
  int id = 0;
  int periodMs = 0;
  int64_t dueMs = 0;
};

class TestHost;

// One step of the scripted operator. Returned by the On* calls so a delay can be chained.
class Step {
 public:
  // Acts `ms` of virtual time after the condition first held (a person taking time to react).
  Step& After(int64_t ms) {
    delayMs_ = ms;
    return *this;
  }
  std::string Describe() const;

 private:
  friend class TestHost;
  enum class Kind { Dialog, Message, AnyMessage, File };
  Kind kind_ = Kind::Dialog;
  int templateId_ = 0;
  std::function<void(win::CDialog&)> dialogAction_;
  std::string substring_;
  int answer_ = 0;
  std::optional<std::string> path_;
  int64_t delayMs_ = 0;
  std::optional<int64_t> readyAtMs_;
  std::string label_;
};

class TestHost : public win::Host {
 public:
  TestHost();
  ~TestHost() override;
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // --- settings ---
  void SetAppName(std::string name) { appName_ = std::move(name); }
  void SetWaitLimitMs(int64_t ms) { waitLimitMs_ = ms; }
  // Timer periods below this run at this (10 ms, as on the platform; a host with a finer clock,
  // as Qt's, lets the fast exchange tick every millisecond).
  void SetMinimumTimerPeriodMs(int ms) { minimumPeriodMs_ = ms; }
  int64_t WaitLimitMs() const { return waitLimitMs_; }

  // --- the script ---
  Step& OnDialog(int templateId, std::function<void(win::CDialog&)> action, std::string label = "");
  Step& OnMessage(std::string textContains, int answer);
  Step& OnAnyMessage(int answer);
  Step& OnFileDialog(std::string path);
  Step& OnFileDialogCancel();
  bool ScriptDone() const { return script_.empty(); }
  size_t PendingSteps() const { return script_.size(); }

  // --- scenario driving ---
  // Builds the dialog's controls and runs its initialisation without a loop of its own; the
  // window stays open (its timers run) until it ends itself (EndDialog) or Close is called.
  void Open(win::CDialog& dialog);
  void Close(win::CDialog& dialog);
  bool IsOpen(const win::CDialog& dialog) const;
  // Lets `ms` of virtual time pass, delivering timers and script steps on the way.
  void RunFor(int64_t ms);
  // Moves on until `done` holds; stuck (see above) when nothing can move or after `limitMs`
  // (the wait limit when negative). `what` names the wait in the report.
  void RunUntil(const std::function<bool()>& done, int64_t limitMs = -1,
                const std::string& what = "RunUntil");
  // Moves on until every script step has been taken.
  void RunScript(int64_t limitMs = -1);

  // --- what happened ---
  const std::vector<MessageRecord>& Messages() const { return messages_; }
  std::vector<std::string> MessageTexts() const;
  MessageRecord LastMessage() const;  // fails the test when there is none
  const std::vector<FileDialogRecord>& FileDialogs() const { return fileDialogs_; }
  const std::vector<WaitCursorChange>& WaitCursorChanges() const { return waitCursor_; }
  const std::vector<int>& DialogsOpened() const { return dialogsOpened_; }
  // The top window's dialog, or nullptr when the top is a message box or a file dialog.
  win::CDialog* TopDialog() const;
  std::optional<TimerInfo> Timer(const win::CDialog& window, int id) const;
  bool HasTimer(const win::CDialog& window, int id) const { return Timer(window, id).has_value(); }
  std::vector<TimerInfo> Timers() const;  // in the order they would fire
  // The control the model last told the host has the focus of `dialog`; nullptr when the dialog
  // itself has it (or the window is not open).
  const win::Control* ShownFocus(const win::CDialog& dialog) const;
  // The text that a stuck scenario reports, for a person reading a failed test.
  std::string Report(const std::string& reason) const;

  // --- win::Host ---
  int RunModal(win::CDialog& dialog) override;
  void DialogEnded(win::CDialog& dialog) override;
  void SetTimer(win::CDialog& window, int id, int periodMs) override;
  void KillTimer(win::CDialog& window, int id) override;
  int MessageBox(win::CDialog* owner, const std::string& text, const std::string& caption,
                 unsigned type) override;
  std::optional<win::FileDialogResult> AskFile(const win::FileDialogRequest& request) override;
  void SetWaitCursor(bool on) override;
  bool WaitCursorShown() const override { return waitCursorOn_; }
  std::string AppName() const override { return appName_; }
  int64_t NowMs() const override { return now_; }
  void FocusChanged(win::CDialog& dialog, win::Control* control) override;
  void WindowDestroyed(win::CDialog& dialog) override;

 private:
  // A window on the stack: a dialog (modal or opened), a message box, or a file dialog.
  struct Frame {
    enum class Kind { Modal, Opened, Message, File } kind = Kind::Modal;
    win::CDialog* dialog = nullptr;
    bool initialised = false;
    size_t record = 0;  // index into messages_ or fileDialogs_
    bool answered = false;
    int answer = 0;
    std::optional<std::string> path;
  };
  struct TimerState {
    int periodMs = 0;
    int64_t dueMs = 0;
    uint64_t startOrder = 0;
  };
  struct Wait {
    std::string what;
    int64_t startMs = 0;
    int64_t limitMs = 0;
  };
  enum class AtDeadline { Return, Stuck };

  Step& Add(Step step);
  void Loop(const std::function<bool()>& done, int64_t deadline, AtDeadline atDeadline,
            const std::string& what);
  bool FrontStepCanAct(Step& step);
  void TakeFrontStep();
  Frame* Top();
  const Frame* Top() const;
  void PopFrame(Frame* frame);
  Frame AwaitAnswer(Frame::Kind kind, size_t record, const std::string& what);
  void RemoveWindow(win::CDialog& dialog);
  void KillTimersOf(const win::CDialog& dialog);
  std::optional<std::pair<win::CDialog*, int>> NextTimer() const;
  [[noreturn]] void Fail(const std::string& reason);

  std::string appName_ = "d700bk";
  int64_t waitLimitMs_ = 60 * 60 * 1000;
  int minimumPeriodMs_ = 10;
  int64_t now_ = 0;
  uint64_t timerOrder_ = 0;
  std::map<std::pair<win::CDialog*, int>, TimerState> timers_;
  std::map<const win::CDialog*, const win::Control*> shownFocus_;
  std::list<std::unique_ptr<Frame>> frames_;  // bottom first
  std::list<Step> script_;
  std::vector<Wait> waits_;
  std::vector<MessageRecord> messages_;
  std::vector<FileDialogRecord> fileDialogs_;
  std::vector<WaitCursorChange> waitCursor_;
  std::vector<int> dialogsOpened_;
  bool waitCursorOn_ = false;
};

// Names used in reports and failure messages: "OK", "Cancel", "warning" ...
std::string AnswerName(int answer);
std::string IconName(unsigned icon);

}  // namespace testing_support
