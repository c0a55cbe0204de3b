/*
 * Plays the person at the desk: Loop offers Act the top window before it turns to its timers, and
 * Act either settles that window from decisions stored beforehand or returns false and leaves the
 * loop to go on. What a dialog's answer has done so far is kept in answerStates_, from the first
 * look at a modal dialog until its window closes. When the loop finds no way forward it calls
 * ReportStuck, which puts the open windows and timers into the exception's text.
 */
#include "platform/headless/headless_host.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace headless {

namespace {

std::string DialogName(const win::CDialog& dialog) {
  const std::string caption = dialog.GetWindowText();
  // Template 130 with the caption Connect gives: dialog 130 "Connect"; without a caption only the
  // number is left.
  return "dialog " + std::to_string(dialog.Template().id) +
         (caption.empty() ? std::string() : " \"" + caption + "\"");
}

void PrintToStandardError(const MessageRecord& m) {
  std::fprintf(stderr, "%s\n", m.text.c_str());
  std::fflush(stderr);
}

}  // namespace

HeadlessHost::HeadlessHost(std::string appName)
    : LoopHost(std::make_unique<loop::SteadyClock>(), *this, std::move(appName)),
      sink_(PrintToStandardError) {}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::AnswerMessages(std::string textContains, int answer) {
  rules_.emplace_back(std::move(textContains), answer);
}

void HeadlessHost::OnDialog(int templateId, DialogAnswer answer) {
  dialogAnswers_[templateId] = std::move(answer);
}

// --- the command's answers ---

bool HeadlessHost::Act(loop::Window& top) {
  switch (top.kind) {
    case loop::Window::Kind::Message: {
      const MessageRecord& m = Messages()[top.record];
      int answer = m.IsQuestion() ? win::IDCANCEL : win::IDOK;
      if (m.IsQuestion()) {
        for (const auto& [contains, ruleAnswer] : rules_) {
          if (m.text.find(contains) != std::string::npos) {
            // A rule's answer other than IDOK counts as Cancel, so the record never holds an
            // answer the box has no button for.
            answer = ruleAnswer == win::IDOK ? win::IDOK : win::IDCANCEL;
            break;
          }
        }
      }
      // Answered before the sink is called, so that the sink gets a record whose answer is filled
      // in; until then it is 0.
      Answer(top, answer);
      if (sink_) sink_(Messages()[top.record]);
      return true;
    }
    case loop::Window::Kind::File:
      AnswerFile(top, fileAnswer_);
      return true;
    case loop::Window::Kind::Modal:
      return AnswerDialog(top);
    case loop::Window::Kind::Opened:
      return false;
  }
  return false;
}

bool HeadlessHost::AnswerDialog(loop::Window& top) {
  win::CDialog* dialog = top.dialog;
  // A dialog still inside InitDialog, or one that has ended while its run has not yet unwound,
  // gets no answer.
  if (!top.initialised || dialog->HasEnded()) return false;
  AnswerState& state = answerStates_[dialog];
  // Once it has acted, an answer acts again only after a tick has changed something.
  if (state.done || (state.acted && state.actedAtTick == Ticks())) return false;
  auto it = dialogAnswers_.find(dialog->Template().id);
  if (it == dialogAnswers_.end()) return false;
  // Noted before the answer runs: a wait nested in the answer must not start it again in the same
  // tick, and `state` may be erased by the time it returns. An answer that acted at tick 7 is held
  // back until Ticks() has moved on to 8.
  state.acted = true;
  state.actedAtTick = Ticks();
  // Copied: the answer may replace itself (OnDialog) while it runs.
  const DialogAnswer answer = it->second;
  const bool done = answer(*dialog);
  // The answer may have ended the dialog, whose run and state are then gone.
  auto still = answerStates_.find(dialog);
  if (still != answerStates_.end()) still->second.done = done;
  return true;
}

void HeadlessHost::WindowClosed(const loop::Window& window) {
  // Only modal windows reach AnswerDialog, so only they have a state to drop. Without this, a
  // second run of the same dialog object would find `done` still set and never be answered.
  if (window.kind == loop::Window::Kind::Modal) answerStates_.erase(window.dialog);
}

void HeadlessHost::ReportStuck(Stall stall, const loop::Wait& wait) {
  std::ostringstream out;
  out << "the run is stuck: "
      << (stall == Stall::NothingCanMove
              ? "nothing can happen any more: no window has a timer and no answer can act"
              : "the wait passed its limit of " + std::to_string(WaitLimitMs()) + " ms")
      << ", waiting for "
      << (wait.window != nullptr && wait.window->dialog != nullptr
              ? "the modal run of " + DialogName(*wait.window->dialog) + " to end"
              : wait.what)
      << ".";
  out << " Windows:";
  const std::vector<const loop::Window*> windows = Windows();
  if (windows.empty()) out << " none";
  for (const loop::Window* w : windows) {
    out << " ["
        << (w->dialog != nullptr                     ? DialogName(*w->dialog)
            : w->kind == loop::Window::Kind::Message ? std::string("message box")
                                                     : std::string("file dialog"))
        << "]";
  }
  out << "; timers:";
  const std::vector<loop::TimerInfo> timers = Timers();
  if (timers.empty()) out << " none";
  for (const loop::TimerInfo& t : timers) {
    // The engine's and the operations' timers are no window's.
    const std::string owner =
        t.window != nullptr ? std::to_string(t.window->Template().id) : "steps";
    out << " [" << owner << ":" << t.id << " every " << t.periodMs << " ms]";
  }
  // Unwinds through the nested waits, whose guards in LoopHost take down their waits and windows
  // on the way.
  throw Stuck(out.str());
}

}  // namespace headless
