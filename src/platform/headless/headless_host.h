// HeadlessHost: the window host without a screen, for running the tool's own dialogs from a
// command line (d700bk-cli), in real time: the loop host (platform/loop/loop_host.h, which says how
// a wait takes timers and answers in turn) on the machine's monotonic clock, with the command's
// answers. A wait sleeps in poll() until the next timer is due; timers keep running under every
// modal dialog, so the main dialog's engine gathers a reply while the Connect dialog is up.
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
// longer than its limit (SetWaitLimitMs; none unless set), the run cannot end by itself: the host
// throws Stuck, whose text says what was waited for and which windows and timers were there.
// Declare the host before the dialogs it runs, so that it outlives them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/loop/loop_host.h"
#include "platform/win/dialog.h"

namespace headless {

// Thrown when a run cannot go on; what() says why.
using loop::Stuck;
// A message box as it was shown and answered.
using loop::MessageRecord;

class HeadlessHost : private loop::AnswerPolicy, public loop::LoopHost {
 public:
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

  // --- what the command sees (and the records, the tick observer and the wait limit of the
  // loop host) ---
  // Called with every message box as it is shown; default: its text on standard error.
  void SetMessageSink(std::function<void(const MessageRecord&)> sink) { sink_ = std::move(sink); }

 private:
  // What an answer has done with the modal run of a dialog.
  struct AnswerState {
    bool acted = false;
    uint64_t actedAtTick = 0;  // the tick count when it last acted
    bool done = false;
  };

  // --- loop::AnswerPolicy: the command's answers ---
  bool Act(loop::Window& top) override;
  std::optional<loop::Time> ActsAt(const loop::Window&) const override { return std::nullopt; }
  void WindowClosed(const loop::Window& window) override;
  [[noreturn]] void ReportStuck(Stall stall, const loop::Wait& wait) override;

  // Lets the top dialog's answer act when it may; true when it did.
  bool AnswerDialog(loop::Window& top);

  std::vector<std::pair<std::string, int>> rules_;
  std::map<int, DialogAnswer> dialogAnswers_;
  std::map<const win::CDialog*, AnswerState> answerStates_;
  std::optional<std::string> fileAnswer_;
  std::function<void(const MessageRecord&)> sink_;
};

}  // namespace headless
