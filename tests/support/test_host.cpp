#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace testing_support {

namespace {

// The platform never runs a window timer faster than this.

// Quoted on one line, so a report stays readable whatever the text holds.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  return out + "\"";
}

std::string DialogName(const win::CDialog& d) {
  return "dialog " + std::to_string(d.Template().id) + " " + Quote(d.GetWindowText());
}

std::string ControlName(const win::Control& c) {
  std::string name =
      std::string(win::ControlKindName(c.Kind())) + " " + std::to_string(c.GetDlgCtrlID());
  if (!c.GetWindowText().empty()) name += " " + Quote(c.GetWindowText());
  return name;
}

std::string ButtonsName(unsigned buttons) {
  return (buttons & win::MB_TYPEMASK) == win::MB_OKCANCEL ? "OK, Cancel" : "OK";
}

std::string MessageName(const MessageRecord& m) {
  std::string s = "message box " + Quote(m.text) + " [" + ButtonsName(m.buttons) + "; " +
                  IconName(m.icon) + "; default " + AnswerName(m.defaultButton) + "; caption " +
                  Quote(m.caption) + "]";
  return s;
}

std::string FileName(const win::FileDialogRequest& r) {
  return std::string(r.open ? "open" : "save") + " file dialog (filter " + Quote(r.filter) +
         ", initial " + Quote(r.initialFileName) + ")";
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (extension.empty() || name.empty() || name.find('.') != std::string::npos) return path;
  return path + "." + extension;
}

}  // namespace

std::string AnswerName(int answer) {
  switch (answer) {
    case win::IDOK:
      return "OK";
    case win::IDCANCEL:
      return "Cancel";
    case 0:
      return "no answer";
    default:
      return "answer " + std::to_string(answer);
  }
}

std::string IconName(unsigned icon) {
  switch (icon & win::MB_ICONMASK) {
    case win::MB_ICONERROR:
      return "error icon";
    case win::MB_ICONQUESTION:
      return "question icon";
    case win::MB_ICONWARNING:
      return "warning icon";
    case win::MB_ICONINFORMATION:
      return "information icon";
    default:
      return "no icon";
  }
}

std::string Step::Describe() const {
  std::string s;
  switch (kind_) {
    case Kind::Dialog:
      s = "OnDialog(" + std::to_string(templateId_) + ")";
      if (!label_.empty()) s += " " + Quote(label_);
      break;
    case Kind::Message:
      s = "OnMessage(" + Quote(substring_) + ") -> " + AnswerName(answer_);
      break;
    case Kind::AnyMessage:
      s = "OnAnyMessage -> " + AnswerName(answer_);
      break;
    case Kind::File:
      s = path_ ? "OnFileDialog(" + Quote(*path_) + ")" : std::string("OnFileDialogCancel()");
      break;
  }
  if (delayMs_ > 0) s += " after " + std::to_string(delayMs_) + " ms";
  return s;
}

TestHost::TestHost() = default;

TestHost::~TestHost() {
  // Dialogs outliving the host must not call back into it; they are the test's own mistake,
  // but a dangling host would turn it into a crash far away from the cause.
  for (auto& frame : frames_) {
    if (frame->dialog != nullptr) frame->dialog->RunEnded();
  }
}

// --- the script ---

Step& TestHost::Add(Step step) {
  script_.push_back(std::move(step));
  return script_.back();
}

Step& TestHost::OnDialog(int templateId, std::function<void(win::CDialog&)> action,
                         std::string label) {
  Step s;
  s.kind_ = Step::Kind::Dialog;
  s.templateId_ = templateId;
  s.dialogAction_ = std::move(action);
  s.label_ = std::move(label);
  return Add(std::move(s));
}

Step& TestHost::OnMessage(std::string textContains, int answer) {
  Step s;
  s.kind_ = Step::Kind::Message;
  s.substring_ = std::move(textContains);
  s.answer_ = answer;
  return Add(std::move(s));
}

Step& TestHost::OnAnyMessage(int answer) {
  Step s;
  s.kind_ = Step::Kind::AnyMessage;
  s.answer_ = answer;
  return Add(std::move(s));
}

Step& TestHost::OnFileDialog(std::string path) {
  Step s;
  s.kind_ = Step::Kind::File;
  s.path_ = std::move(path);
  return Add(std::move(s));
}

Step& TestHost::OnFileDialogCancel() {
  Step s;
  s.kind_ = Step::Kind::File;
  return Add(std::move(s));
}

bool TestHost::FrontStepCanAct(Step& step) {
  const Frame* top = Top();
  if (top == nullptr) return false;
  switch (step.kind_) {
    case Step::Kind::Dialog:
      return (top->kind == Frame::Kind::Modal || top->kind == Frame::Kind::Opened) &&
             top->initialised && !top->dialog->HasEnded() &&
             top->dialog->Template().id == step.templateId_;
    case Step::Kind::Message:
      return top->kind == Frame::Kind::Message && !top->answered &&
             messages_[top->record].text.find(step.substring_) != std::string::npos;
    case Step::Kind::AnyMessage:
      return top->kind == Frame::Kind::Message && !top->answered;
    case Step::Kind::File:
      return top->kind == Frame::Kind::File && !top->answered;
  }
  return false;
}

void TestHost::TakeFrontStep() {
  // Off the queue before it acts: the action may open windows that the next steps are for.
  Step step = std::move(script_.front());
  script_.pop_front();
  Frame* top = Top();
  switch (step.kind_) {
    case Step::Kind::Dialog:
      step.dialogAction_(*top->dialog);
      break;
    case Step::Kind::Message:
    case Step::Kind::AnyMessage: {
      const MessageRecord& m = messages_[top->record];
      int answer = step.answer_;
      const bool hasCancel = (m.buttons & win::MB_TYPEMASK) == win::MB_OKCANCEL;
      // Esc or the close box on a box with OK alone answer OK, as on the platform.
      if (answer == win::IDCANCEL && !hasCancel) answer = win::IDOK;
      if (answer != win::IDOK && answer != win::IDCANCEL) {
        Fail("the script answers " + AnswerName(step.answer_) + " to " + MessageName(m) +
             ", which has no such button");
      }
      top->answer = answer;
      top->answered = true;
      break;
    }
    case Step::Kind::File:
      top->path = step.path_;
      top->answered = true;
      break;
  }
}

// --- the loop ---

TestHost::Frame* TestHost::Top() { return frames_.empty() ? nullptr : frames_.back().get(); }

const TestHost::Frame* TestHost::Top() const {
  return frames_.empty() ? nullptr : frames_.back().get();
}

// A message box or file dialog stays open, with timers running, until the script answers it.
TestHost::Frame TestHost::AwaitAnswer(Frame::Kind kind, size_t record, const std::string& what) {
  frames_.push_back(std::make_unique<Frame>());
  Frame* frame = frames_.back().get();
  frame->kind = kind;
  frame->record = record;
  frame->initialised = true;
  struct Pop {
    TestHost& host;
    Frame* frame;
    ~Pop() { host.PopFrame(frame); }
  } pop{*this, frame};
  Loop([frame] { return frame->answered; }, now_ + waitLimitMs_, AtDeadline::Stuck, what);
  return *frame;
}

void TestHost::PopFrame(Frame* frame) {
  frames_.remove_if([frame](const std::unique_ptr<Frame>& f) { return f.get() == frame; });
}

std::optional<std::pair<win::CDialog*, int>> TestHost::NextTimer() const {
  std::optional<std::pair<win::CDialog*, int>> best;
  const TimerState* bestState = nullptr;
  for (const auto& [key, state] : timers_) {
    if (bestState == nullptr || state.dueMs < bestState->dueMs ||
        (state.dueMs == bestState->dueMs && state.startOrder < bestState->startOrder)) {
      best = key;
      bestState = &state;
    }
  }
  return best;
}

void TestHost::Loop(const std::function<bool()>& done, int64_t deadline, AtDeadline atDeadline,
                    const std::string& what) {
  waits_.push_back({what, now_, deadline - now_});
  struct PopWait {
    std::vector<Wait>& waits;
    ~PopWait() { waits.pop_back(); }
  } popWait{waits_};

  while (!done()) {
    std::optional<int64_t> stepAt;
    if (!script_.empty()) {
      Step& front = script_.front();
      if (FrontStepCanAct(front)) {
        if (!front.readyAtMs_) front.readyAtMs_ = now_ + front.delayMs_;
        if (*front.readyAtMs_ <= now_) {
          TakeFrontStep();
          continue;
        }
        stepAt = front.readyAtMs_;
      }
    }
    const auto timer = NextTimer();
    std::optional<int64_t> next;
    if (timer) next = timers_.at(*timer).dueMs;
    const bool timerFirst = timer && (!stepAt || *next <= *stepAt);
    if (!timerFirst) next = stepAt;

    if (!next) {
      if (atDeadline == AtDeadline::Return) {
        now_ = std::max(now_, deadline);
        return;
      }
      Fail("nothing can move: no timer is running and no script step can act");
    }
    if (*next > deadline) {
      now_ = std::max(now_, deadline);
      if (atDeadline == AtDeadline::Return) return;
      Fail("the wait reached its limit of " + std::to_string(waits_.back().limitMs) +
           " ms of virtual time");
    }
    now_ = std::max(now_, *next);
    if (timerFirst) {
      auto& state = timers_.at(*timer);
      // Re-armed before the handler runs: a handler that waits (a message box) sees it again.
      state.dueMs += state.periodMs;
      timer->first->DispatchTimer(timer->second);
    }
  }
}

void TestHost::Fail(const std::string& reason) {
  const std::string report = Report(reason);
  ADD_FAILURE() << report;
  throw Stuck(report);
}

void TestHost::RunFor(int64_t ms) {
  Loop([] { return false; }, now_ + ms, AtDeadline::Return, "RunFor(" + std::to_string(ms) + ")");
}

void TestHost::RunUntil(const std::function<bool()>& done, int64_t limitMs,
                        const std::string& what) {
  Loop(done, now_ + (limitMs < 0 ? waitLimitMs_ : limitMs), AtDeadline::Stuck, what);
}

void TestHost::RunScript(int64_t limitMs) {
  RunUntil([this] { return ScriptDone(); }, limitMs, "the script to be taken");
}

// --- windows ---

int TestHost::RunModal(win::CDialog& dialog) {
  dialog.CreateControls();
  frames_.push_back(std::make_unique<Frame>());
  Frame* frame = frames_.back().get();
  frame->kind = Frame::Kind::Modal;
  frame->dialog = &dialog;
  dialogsOpened_.push_back(dialog.Template().id);
  struct EndRun {
    TestHost& host;
    win::CDialog& dialog;
    Frame* frame;
    ~EndRun() {
      host.KillTimersOf(dialog);
      host.shownFocus_.erase(&dialog);
      host.PopFrame(frame);
      dialog.RunEnded();
    }
  } endRun{*this, dialog, frame};

  dialog.InitDialog();
  frame->initialised = true;
  Loop([&dialog] { return dialog.HasEnded(); }, now_ + waitLimitMs_, AtDeadline::Stuck,
       "the modal run of " + DialogName(dialog) + " to end");
  return dialog.Result();
}

void TestHost::DialogEnded(win::CDialog& dialog) {
  // A modal run notices by itself; an opened window goes away at once.
  for (auto& frame : frames_) {
    if (frame->dialog == &dialog && frame->kind == Frame::Kind::Opened) {
      RemoveWindow(dialog);
      return;
    }
  }
}

void TestHost::Open(win::CDialog& dialog) {
  if (IsOpen(dialog)) {
    ADD_FAILURE() << DialogName(dialog) << " is already open";
    return;
  }
  dialog.CreateControls();
  frames_.push_back(std::make_unique<Frame>());
  Frame* frame = frames_.back().get();
  frame->kind = Frame::Kind::Opened;
  frame->dialog = &dialog;
  dialogsOpened_.push_back(dialog.Template().id);
  dialog.InitDialog();
  frame->initialised = true;
}

void TestHost::Close(win::CDialog& dialog) { RemoveWindow(dialog); }

bool TestHost::IsOpen(const win::CDialog& dialog) const {
  for (const auto& frame : frames_) {
    if (frame->dialog == &dialog) return true;
  }
  return false;
}

void TestHost::RemoveWindow(win::CDialog& dialog) {
  KillTimersOf(dialog);
  shownFocus_.erase(&dialog);
  frames_.remove_if([&dialog](const std::unique_ptr<Frame>& f) {
    return f->dialog == &dialog && f->kind == Frame::Kind::Opened;
  });
  dialog.RunEnded();
}

void TestHost::FocusChanged(win::CDialog& dialog, win::Control* control) {
  if (IsOpen(dialog)) shownFocus_[&dialog] = control;
}

const win::Control* TestHost::ShownFocus(const win::CDialog& dialog) const {
  auto it = shownFocus_.find(&dialog);
  return it == shownFocus_.end() ? nullptr : it->second;
}

void TestHost::WindowDestroyed(win::CDialog& dialog) {
  KillTimersOf(dialog);
  shownFocus_.erase(&dialog);
  frames_.remove_if([&dialog](const std::unique_ptr<Frame>& f) {
    return f->dialog == &dialog && f->kind == Frame::Kind::Opened;
  });
}

win::CDialog* TestHost::TopDialog() const {
  const Frame* top = Top();
  return top ? top->dialog : nullptr;
}

// --- timers ---

void TestHost::SetTimer(win::CDialog& window, int id, int periodMs) {
  // A window that is not shown has no timers, as on the platform (SetTimer fails there).
  if (!IsOpen(window)) return;
  const int period = std::max(periodMs, minimumPeriodMs_);
  timers_[{&window, id}] = TimerState{period, now_ + period, ++timerOrder_};
}

void TestHost::KillTimer(win::CDialog& window, int id) { timers_.erase({&window, id}); }

void TestHost::KillTimersOf(const win::CDialog& dialog) {
  std::erase_if(timers_, [&dialog](const auto& entry) { return entry.first.first == &dialog; });
}

std::optional<TimerInfo> TestHost::Timer(const win::CDialog& window, int id) const {
  auto it = timers_.find({const_cast<win::CDialog*>(&window), id});
  if (it == timers_.end()) return std::nullopt;
  return TimerInfo{it->first.first, id, it->second.periodMs, it->second.dueMs};
}

std::vector<TimerInfo> TestHost::Timers() const {
  std::vector<std::pair<uint64_t, TimerInfo>> all;
  for (const auto& [key, state] : timers_) {
    all.push_back(
        {state.startOrder, TimerInfo{key.first, key.second, state.periodMs, state.dueMs}});
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.second.dueMs != b.second.dueMs ? a.second.dueMs < b.second.dueMs : a.first < b.first;
  });
  std::vector<TimerInfo> out;
  for (auto& [order, info] : all) out.push_back(info);
  return out;
}

// --- message boxes, file dialogs, cursor ---

int TestHost::MessageBox(win::CDialog* owner, const std::string& text, const std::string& caption,
                         unsigned type) {
  MessageRecord m;
  m.text = text;
  m.caption = caption;
  m.type = type;
  m.icon = type & win::MB_ICONMASK;
  m.buttons = type & win::MB_TYPEMASK;
  m.defaultButton =
      ((type & win::MB_DEFMASK) == win::MB_DEFBUTTON2 && m.buttons == win::MB_OKCANCEL)
          ? win::IDCANCEL
          : win::IDOK;
  m.shownAtMs = now_;
  m.ownerTemplateId = owner ? owner->Template().id : 0;
  messages_.push_back(m);
  const size_t record = messages_.size() - 1;

  const Frame answered =
      AwaitAnswer(Frame::Kind::Message, record, "an answer to " + MessageName(messages_[record]));
  messages_[record].answer = answered.answer;
  return answered.answer;
}

std::optional<win::FileDialogResult> TestHost::AskFile(const win::FileDialogRequest& request) {
  FileDialogRecord r;
  r.request = request;
  r.atMs = now_;
  fileDialogs_.push_back(r);
  const size_t record = fileDialogs_.size() - 1;

  const Frame answered =
      AwaitAnswer(Frame::Kind::File, record, "an answer to the " + FileName(request));
  if (!answered.path) return std::nullopt;
  win::FileDialogResult result;
  result.path = WithDefaultExtension(*answered.path, request.defaultExtension);
  const size_t slash = result.path.find_last_of('/');
  result.fileName = slash == std::string::npos ? result.path : result.path.substr(slash + 1);
  fileDialogs_[record].answer = result.path;
  return result;
}

void TestHost::SetWaitCursor(bool on) {
  if (on == waitCursorOn_) return;
  waitCursorOn_ = on;
  waitCursor_.push_back({now_, on});
}

// --- records and the report ---

std::vector<std::string> TestHost::MessageTexts() const {
  std::vector<std::string> texts;
  for (const MessageRecord& m : messages_) texts.push_back(m.text);
  return texts;
}

MessageRecord TestHost::LastMessage() const {
  if (messages_.empty()) {
    ADD_FAILURE() << "no message box has been shown";
    return {};
  }
  return messages_.back();
}

std::string TestHost::Report(const std::string& reason) const {
  std::ostringstream out;
  out << "The scenario is stuck at t=" << now_ << " ms: " << reason << ".\n";

  out << "\nWaiting for (innermost last):\n";
  if (waits_.empty()) out << "  (nothing)\n";
  for (const Wait& w : waits_) {
    out << "  - " << w.what << ", since t=" << w.startMs << " ms, limit t=" << w.startMs + w.limitMs
        << " ms\n";
  }

  out << "\nWindows (top last):\n";
  if (frames_.empty()) out << "  (none open)\n";
  for (const auto& f : frames_) {
    out << "  - ";
    switch (f->kind) {
      case Frame::Kind::Modal:
      case Frame::Kind::Opened: {
        out << DialogName(*f->dialog)
            << (f->kind == Frame::Kind::Modal ? " (modal)" : " (opened by the test)");
        if (f->dialog->HasEnded()) out << ", ended with " << AnswerName(f->dialog->Result());
        const win::Control* focus = f->dialog->GetFocus();
        out << ", focus: " << (focus ? ControlName(*focus) : std::string("the dialog itself"));
        if (ShownFocus(*f->dialog) != focus) {
          const win::Control* shown = ShownFocus(*f->dialog);
          out << " (the host was told " << (shown ? ControlName(*shown) : std::string("none"))
              << ")";
        }
        break;
      }
      case Frame::Kind::Message:
        out << MessageName(messages_[f->record])
            << (f->answered ? ", answered" : ", waiting for an answer");
        break;
      case Frame::Kind::File:
        out << FileName(fileDialogs_[f->record].request)
            << (f->answered ? ", answered" : ", waiting for an answer");
        break;
    }
    out << (f.get() == Top() ? "   <- top\n" : "\n");
  }

  out << "\nTimers (in the order they would fire):\n";
  const std::vector<TimerInfo> timers = Timers();
  if (timers.empty()) out << "  (none running)\n";
  for (const TimerInfo& t : timers) {
    out << "  - " << DialogName(*t.window) << " timer " << t.id << ": every " << t.periodMs
        << " ms, next at t=" << t.dueMs << " ms\n";
  }

  out << "\nScript (next first):\n";
  if (script_.empty()) out << "  (empty: every step has been taken)\n";
  int n = 0;
  for (const Step& s : script_) {
    out << "  " << ++n << ". " << s.Describe();
    if (n == 1 && s.readyAtMs_) out << " (ready at t=" << *s.readyAtMs_ << " ms)";
    if (n == 1 && !s.readyAtMs_) out << " (waiting for its window to come to the top)";
    out << "\n";
  }

  out << "\nLast message boxes (oldest first):\n";
  if (messages_.empty()) out << "  (none shown)\n";
  const size_t first = messages_.size() > 5 ? messages_.size() - 5 : 0;
  for (size_t i = first; i < messages_.size(); ++i) {
    const MessageRecord& m = messages_[i];
    out << "  - t=" << m.shownAtMs << " ms " << MessageName(m) << " -> "
        << (m.answer ? AnswerName(m.answer) : std::string("not answered yet")) << "\n";
  }
  return out.str();
}

}  // namespace testing_support
