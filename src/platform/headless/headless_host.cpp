#include "platform/headless/headless_host.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace headless {

namespace {

constexpr int kMinimumTimerPeriodMs = 10;

std::string DialogName(const win::CDialog& dialog) {
  const std::string caption = dialog.GetWindowText();
  return "dialog " + std::to_string(dialog.Template().id) +
         (caption.empty() ? std::string() : " \"" + caption + "\"");
}

void PrintToStandardError(const MessageRecord& m) {
  std::fprintf(stderr, "%s\n", m.text.c_str());
  std::fflush(stderr);
}

}  // namespace

bool MessageRecord::IsFailure() const {
  return icon == win::MB_ICONWARNING || icon == win::MB_ICONERROR;
}

HeadlessHost::HeadlessHost(std::string appName)
    : appName_(std::move(appName)), sink_(PrintToStandardError) {}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::AnswerMessages(std::string textContains, int answer) {
  rules_.emplace_back(std::move(textContains), answer);
}

void HeadlessHost::OnDialog(int templateId, DialogAnswer answer) {
  answers_[templateId] = std::move(answer);
}

int64_t HeadlessHost::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

// --- windows ---

HeadlessHost::Frame* HeadlessHost::Top() { return frames_.empty() ? nullptr : &frames_.back(); }

bool HeadlessHost::IsOpen(const win::CDialog& dialog) const {
  return std::any_of(frames_.begin(), frames_.end(),
                     [&dialog](const Frame& f) { return f.dialog == &dialog; });
}

int HeadlessHost::RunModal(win::CDialog& dialog) {
  dialog.CreateControls();
  frames_.push_back(Frame{&dialog, true});
  Frame* frame = &frames_.back();
  // Whatever way the run is left (an answer may throw Stuck from a nested wait), the window goes.
  struct EndRun {
    HeadlessHost& host;
    win::CDialog& dialog;
    Frame* frame;
    ~EndRun() {
      host.KillTimersOf(dialog);
      host.frames_.remove_if([this](const Frame& f) { return &f == frame; });
      dialog.RunEnded();
    }
  } endRun{*this, dialog, frame};

  dialog.InitDialog();
  frame->initialised = true;
  Loop([&dialog] { return dialog.HasEnded(); },
       "the modal run of " + DialogName(dialog) + " to end");
  return dialog.Result();
}

void HeadlessHost::DialogEnded(win::CDialog& dialog) {
  // A modal run notices by itself; an opened window goes away at once.
  for (const Frame& frame : frames_) {
    if (frame.dialog == &dialog && !frame.modal) {
      RemoveWindow(dialog);
      return;
    }
  }
}

void HeadlessHost::Open(win::CDialog& dialog) {
  if (IsOpen(dialog)) return;
  dialog.CreateControls();
  frames_.push_back(Frame{&dialog, false});
  Frame* frame = &frames_.back();
  dialog.InitDialog();
  frame->initialised = true;
}

void HeadlessHost::Close(win::CDialog& dialog) { RemoveWindow(dialog); }

void HeadlessHost::RemoveWindow(win::CDialog& dialog) {
  if (!IsOpen(dialog)) return;
  KillTimersOf(dialog);
  frames_.remove_if([&dialog](const Frame& f) { return f.dialog == &dialog && !f.modal; });
  dialog.RunEnded();
}

void HeadlessHost::WindowDestroyed(win::CDialog& dialog) {
  KillTimersOf(dialog);
  frames_.remove_if([&dialog](const Frame& f) { return f.dialog == &dialog && !f.modal; });
}

// --- timers ---

void HeadlessHost::SetTimer(win::CDialog& window, int id, int periodMs) {
  // A window that is not shown has no timers, as on the platform.
  if (!IsOpen(window)) return;
  const int period = std::max(periodMs, kMinimumTimerPeriodMs);
  timers_[{&window, id}] =
      Timer{period, Clock::now() + std::chrono::milliseconds(period), ++timerOrder_};
}

void HeadlessHost::KillTimer(win::CDialog& window, int id) { timers_.erase({&window, id}); }

void HeadlessHost::KillTimersOf(const win::CDialog& dialog) {
  std::erase_if(timers_, [&dialog](const auto& entry) { return entry.first.first == &dialog; });
}

std::optional<HeadlessHost::TimerKey> HeadlessHost::NextTimer() const {
  std::optional<TimerKey> best;
  const Timer* bestTimer = nullptr;
  for (const auto& [key, timer] : timers_) {
    if (bestTimer == nullptr || timer.due < bestTimer->due ||
        (timer.due == bestTimer->due && timer.order < bestTimer->order)) {
      best = key;
      bestTimer = &timer;
    }
  }
  return best;
}

// --- the loop ---

bool HeadlessHost::AnswerTop() {
  Frame* top = Top();
  if (top == nullptr || !top->modal || !top->initialised || top->answerDone || !top->answerDue ||
      top->dialog->HasEnded()) {
    return false;
  }
  auto it = answers_.find(top->dialog->Template().id);
  if (it == answers_.end()) return false;
  top->answerDue = false;
  // Copied: the answer may replace itself (OnDialog) while it runs.
  const DialogAnswer answer = it->second;
  win::CDialog* dialog = top->dialog;
  const bool done = answer(*dialog);
  // The answer may have ended the dialog, whose frame is then gone.
  for (Frame& frame : frames_) {
    if (frame.dialog == dialog && frame.modal) frame.answerDone = done;
  }
  return true;
}

void HeadlessHost::Loop(const std::function<bool()>& done, const std::string& what) {
  const Clock::time_point started = Clock::now();
  while (!done()) {
    if (AnswerTop()) continue;
    const std::optional<TimerKey> next = NextTimer();
    if (!next)
      Fail("nothing can happen any more: no window has a timer and no answer can act", what);
    const Clock::time_point now = Clock::now();
    if (waitLimitMs_ > 0 && now - started > std::chrono::milliseconds(waitLimitMs_)) {
      Fail("the wait passed its limit of " + std::to_string(waitLimitMs_) + " ms", what);
    }
    Timer& timer = timers_.at(*next);
    if (timer.due > now) {
      Clock::time_point until = timer.due;
      if (waitLimitMs_ > 0) {
        until = std::min(until, started + std::chrono::milliseconds(waitLimitMs_ + 1));
      }
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      ::poll(nullptr, 0, static_cast<int>(std::max<int64_t>(ms, 1)));
      continue;
    }
    // Re-armed before the handler runs, one period after this tick: a handler that waits (a
    // nested modal run) sees its own timer again underneath, and a late tick does not come twice.
    timer.due = now + std::chrono::milliseconds(timer.periodMs);
    for (Frame& frame : frames_) frame.answerDue = true;
    next->first->DispatchTimer(next->second);
    if (tickObserver_) tickObserver_();
  }
}

void HeadlessHost::RunUntil(const std::function<bool()>& done, const std::string& what) {
  Loop(done, what);
}

void HeadlessHost::Fail(const std::string& reason, const std::string& what) const {
  std::ostringstream out;
  out << "the run is stuck: " << reason << ", waiting for " << what << ".";
  out << " Windows:";
  if (frames_.empty()) out << " none";
  for (const Frame& f : frames_) out << " [" << DialogName(*f.dialog) << "]";
  out << "; timers:";
  if (timers_.empty()) out << " none";
  for (const auto& [key, timer] : timers_) {
    out << " [" << key.first->Template().id << ":" << key.second << " every " << timer.periodMs
        << " ms]";
  }
  throw Stuck(out.str());
}

// --- message boxes and file dialogs ---

int HeadlessHost::MessageBox(win::CDialog* owner, const std::string& text,
                             const std::string& caption, unsigned type) {
  MessageRecord m;
  m.text = text;
  m.caption = caption;
  m.icon = type & win::MB_ICONMASK;
  m.buttons = type & win::MB_TYPEMASK;
  m.ownerTemplateId = owner ? owner->Template().id : 0;
  m.answer = m.IsQuestion() ? win::IDCANCEL : win::IDOK;
  if (m.IsQuestion()) {
    for (const auto& [contains, answer] : rules_) {
      if (text.find(contains) != std::string::npos) {
        m.answer = answer == win::IDOK ? win::IDOK : win::IDCANCEL;
        break;
      }
    }
  }
  messages_.push_back(m);
  if (sink_) sink_(m);
  return m.answer;
}

std::optional<win::FileDialogResult> HeadlessHost::AskFile(const win::FileDialogRequest& request) {
  fileDialogs_.push_back(request);
  if (!fileAnswer_) return std::nullopt;
  win::FileDialogResult result;
  result.path = *fileAnswer_;
  const std::size_t slash = result.path.find_last_of('/');
  result.fileName = slash == std::string::npos ? result.path : result.path.substr(slash + 1);
  return result;
}

}  // namespace headless
