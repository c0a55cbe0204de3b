// TestHost: the window host for tests: the loop host (platform/loop/loop_host.h, which says how a
// wait takes timers and answers in turn) on a virtual clock, with a scripted operator answering
// the windows.
//
// Time stands still until some wait asks the host to move it: a modal run (DoModal), a message
// box, a file dialog, or the test itself (RunFor, RunUntil); the wait then jumps the clock to the
// next thing that can happen, so a long back-up runs in milliseconds and every timeout is exact.
// When nothing can happen, or a wait outlasts its limit (WaitLimitMs, one virtual hour unless set),
// the scenario is stuck: the host records a test failure and throws Stuck with a report of the
// open windows, their timers, the script and the last message boxes.
//
// The script is a queue of steps, taken strictly in order. A step waits until its window is the
// top one (a dialog with a template id, a message box whose text contains a substring, a file
// dialog), then waits its delay (After), then acts; a timer due at the same moment comes first,
// as a tick already queued is handled before the operator's input:
//
//   host.OnDialog(174, [](win::CDialog& d) { d.Item(1248).UserChoose(1); d.Item(1).UserClick(); });
//   host.OnMessage("Dalete", win::IDOK).After(500);
//   host.OnFileDialog("/tmp/x/all.kxb");
//
// Scenario tests may also Open() a dialog without a modal loop (its timers run while the test
// waits with RunFor / RunUntil) and drive it directly: `main.Item(1001).UserClick()`.
//
// The host keeps what it was told of each open window's focus (ShownFocus), as a screen shows it:
// a test can check that the model told it, and a report names it. Declare the host before the
// dialogs, so that it outlives them.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/loop_host.h"
#include "platform/win/dialog.h"

namespace testing_support {

// Thrown when a scenario cannot go on; what() is the report.
using loop::Stuck;
// What the host recorded: message boxes, file dialogs, cursor changes and timers.
using loop::FileDialogRecord;
using loop::MessageRecord;
using loop::TimerInfo;
using loop::WaitCursorChange;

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
  std::optional<loop::Time> readyAt_;
  std::string label_;
};

class TestHost : private loop::AnswerPolicy, public loop::LoopHost {
 public:
  TestHost();
  ~TestHost() override;
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // --- the script ---
  Step& OnDialog(int templateId, std::function<void(win::CDialog&)> action, std::string label = "");
  Step& OnMessage(std::string textContains, int answer);
  Step& OnAnyMessage(int answer);
  Step& OnFileDialog(std::string path);
  Step& OnFileDialogCancel();
  bool ScriptDone() const { return script_.empty(); }
  size_t PendingSteps() const { return script_.size(); }

  // --- scenario driving (and RunFor, RunUntil, Close of the loop host) ---
  // The loop host's Open; opening a window that is open already fails the test.
  void Open(win::CDialog& dialog);
  // Moves on until every script step has been taken.
  void RunScript(int64_t limitMs = -1);

  // --- what happened (and the records of the loop host) ---
  std::vector<std::string> MessageTexts() const;
  MessageRecord LastMessage() const;  // fails the test when there is none
  // The text that a stuck scenario reports, for a person reading a failed test.
  std::string Report(const std::string& reason) const;

 private:
  // --- loop::AnswerPolicy: the scripted operator ---
  bool Act(loop::Window& top) override;
  std::optional<loop::Time> ActsAt(const loop::Window& top) const override;
  void WindowClosed(const loop::Window&) override {}
  [[noreturn]] void ReportStuck(Stall stall, const loop::Wait& wait) override;

  Step& Add(Step step);
  bool FrontStepCanAct(const loop::Window& top) const;
  void TakeFrontStep(loop::Window& top);
  [[noreturn]] void Fail(const std::string& reason);

  std::list<Step> script_;
};

// Names used in reports and failure messages: "OK", "Cancel", "warning" ...
std::string AnswerName(int answer);
std::string IconName(unsigned icon);

}  // namespace testing_support
