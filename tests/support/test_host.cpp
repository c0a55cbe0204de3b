/*
 * Plays a queue of scripted steps as the operator who answers the loop host's windows, and
 * describes the whole scenario when it cannot go on. The On... methods append steps; the host then
 * offers its top window to Act, which takes the front step once it fits that window and its delay
 * has passed, while ActsAt gives the time at which that will be. Only the front step is ever
 * considered, so one that never fits holds up those behind it. A stall, or an answer the message
 * box has no button for, ends in Fail, which records the report as a test failure and throws it.
 */
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace testing_support {

namespace {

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
  // Any button type other than OK and Cancel is described as OK alone, matching how TakeFrontStep
  // treats a Cancel answer.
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

// Fractions of a millisecond are cut off, not rounded.
int64_t Ms(loop::Time t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
}

// Only the part after the last slash is searched for a dot, so with extension "kxb" the path
// "/tmp/x.d/all" becomes "/tmp/x.d/all.kxb", while "/tmp/all.txt" stays as it is. A path that ends
// in a slash has no name to extend and is returned unchanged.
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
    // Zero is no button; it is the value a record or step holds until an answer is set.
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
      // A file step without a path is the cancelling one; OnFileDialogCancel leaves the path unset
      // for this reason.
      s = path_ ? "OnFileDialog(" + Quote(*path_) + ")" : std::string("OnFileDialogCancel()");
      break;
  }
  if (delayMs_ > 0) s += " after " + std::to_string(delayMs_) + " ms";
  return s;
}

// The host is its own answer policy. AnswerPolicy is the first base class, so it is already
// constructed when LoopHost receives the reference to it.
TestHost::TestHost() : LoopHost(std::make_unique<loop::VirtualClock>(), *this) {
  SetWaitLimitMs(60 * 60 * 1000);
}

TestHost::~TestHost() = default;

// --- the script ---

Step& TestHost::Add(Step step) {
  // List elements keep their address while others are added or removed, so the returned reference
  // stays good for After() until the step itself is taken.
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

// Tells whether the front step fits the top window, leaving its delay aside. The script must not
// be empty; Act and ActsAt check that first. A dialog must be initialised and not yet ended, and a
// message box or file dialog must still be unanswered, so that no step is spent on a window that
// is already finished.
bool TestHost::FrontStepCanAct(const loop::Window& top) const {
  const Step& step = script_.front();
  switch (step.kind_) {
    case Step::Kind::Dialog:
      return top.IsDialog() && top.initialised && !top.dialog->HasEnded() &&
             top.dialog->Template().id == step.templateId_;
    case Step::Kind::Message:
      // The window carries only an index into the host's records; the text is looked up there. An
      // empty substring matches every message box.
      return top.kind == loop::Window::Kind::Message && !top.answered &&
             Messages()[top.record].text.find(step.substring_) != std::string::npos;
    case Step::Kind::AnyMessage:
      return top.kind == loop::Window::Kind::Message && !top.answered;
    case Step::Kind::File:
      return top.kind == loop::Window::Kind::File && !top.answered;
  }
  return false;
}

// Performs the front step on a window that FrontStepCanAct has accepted; it does not check again,
// so calling it otherwise could dereference a missing dialog or use the wrong record.
void TestHost::TakeFrontStep(loop::Window& top) {
  // Off the queue before it acts: the action may open windows that the next steps are for.
  Step step = std::move(script_.front());
  script_.pop_front();
  switch (step.kind_) {
    case Step::Kind::Dialog:
      step.dialogAction_(*top.dialog);
      break;
    case Step::Kind::Message:
    case Step::Kind::AnyMessage: {
      const MessageRecord& m = Messages()[top.record];
      int answer = step.answer_;
      const bool hasCancel = (m.buttons & win::MB_TYPEMASK) == win::MB_OKCANCEL;
      // Esc or the close box on a box with OK alone answer OK, as on the platform.
      if (answer == win::IDCANCEL && !hasCancel) answer = win::IDOK;
      // Only an answer other than OK and Cancel gets here, since Cancel on a box with OK alone was
      // turned into OK above. Fail throws, so the box is left unanswered, and the report's script
      // no longer lists this step.
      if (answer != win::IDOK && answer != win::IDCANCEL) {
        Fail("the script answers " + AnswerName(step.answer_) + " to " + MessageName(m) +
             ", which has no such button");
      }
      Answer(top, answer);
      break;
    }
    case Step::Kind::File: {
      std::optional<std::string> path = step.path_;
      // A name typed without an extension gets the dialog's default one, as on the platform.
      if (path)
        path = WithDefaultExtension(*path, FileDialogs()[top.record].request.defaultExtension);
      // An empty optional goes through as the cancelled dialog.
      AnswerFile(top, std::move(path));
      break;
    }
  }
}

// --- the scripted operator ---

bool TestHost::Act(loop::Window& top) {
  if (script_.empty() || !FrontStepCanAct(top)) return false;
  Step& front = script_.front();
  // The delay starts when the step first fits and is fixed from then on. With After(500) first
  // seen at t=2000 ms, the step is ready at 2500; later calls keep that time, even if another
  // window covers this one meanwhile. Without a delay it is ready at once and acts in this same
  // call.
  if (!front.readyAt_) front.readyAt_ = Now() + std::chrono::milliseconds(front.delayMs_);
  if (*front.readyAt_ > Now()) return false;
  TakeFrontStep(top);
  return true;
}

std::optional<loop::Time> TestHost::ActsAt(const loop::Window& top) const {
  if (script_.empty() || !FrontStepCanAct(top)) return std::nullopt;
  // Still empty until Act has seen the step fit, because only Act sets the time.
  return script_.front().readyAt_;
}

void TestHost::ReportStuck(Stall stall, const loop::Wait& wait) {
  // Fail does not return, so the limit message below is reached only for the other kind of stall.
  if (stall == Stall::NothingCanMove) {
    Fail("nothing can move: no timer is running and no script step can act");
  }
  Fail("the wait reached its limit of " + std::to_string(Ms(wait.limit)) + " ms of virtual time");
}

void TestHost::Fail(const std::string& reason) {
  const std::string report = Report(reason);
  // Recorded before the throw, so the test fails even if code on the way up catches the exception.
  ADD_FAILURE() << report;
  throw loop::Stuck(report);
}

void TestHost::RunScript(int64_t limitMs) {
  // The condition is just an empty queue, so it already holds when no steps were scripted.
  RunUntil([this] { return ScriptDone(); }, limitMs, "the script to be taken");
}

void TestHost::Open(win::CDialog& dialog) {
  // A non-fatal failure: the test is marked as failed but carries on.
  if (!LoopHost::Open(dialog)) ADD_FAILURE() << DialogName(dialog) << " is already open";
}

// --- records and the report ---

std::vector<std::string> TestHost::MessageTexts() const {
  std::vector<std::string> texts;
  for (const MessageRecord& m : Messages()) texts.push_back(m.text);
  return texts;
}

MessageRecord TestHost::LastMessage() const {
  if (Messages().empty()) {
    // The test goes on after this with an empty record, so a caller's later comparisons may fail
    // as well.
    ADD_FAILURE() << "no message box has been shown";
    return {};
  }
  return Messages().back();
}

// Builds the report from the host's records without changing anything, so a test may also call it
// while the scenario is running. Each section prints a placeholder when it has nothing to list.
std::string TestHost::Report(const std::string& reason) const {
  using Kind = loop::Window::Kind;
  std::ostringstream out;
  out << "The scenario is stuck at t=" << NowMs() << " ms: " << reason << ".\n";

  out << "\nWaiting for (innermost last):\n";
  if (Waits().empty()) out << "  (nothing)\n";
  // A wait tied to a modal run, message box or file dialog is described from its window; others,
  // such as that of RunScript, keep the text they were started with.
  for (const loop::Wait& w : Waits()) {
    std::string what = w.what;
    if (w.window != nullptr && w.window->kind == Kind::Modal) {
      what = "the modal run of " + DialogName(*w.window->dialog) + " to end";
    } else if (w.window != nullptr && w.window->kind == Kind::Message) {
      what = "an answer to " + MessageName(Messages()[w.window->record]);
    } else if (w.window != nullptr && w.window->kind == Kind::File) {
      what = "an answer to the " + FileName(FileDialogs()[w.window->record].request);
    }
    // The limit is stored as a length and printed as a moment: a wait begun at t=2000 ms with a
    // limit of one hour shows t=3602000.
    out << "  - " << what << ", since t=" << Ms(w.start) << " ms, limit t=" << Ms(w.start + w.limit)
        << " ms\n";
  }

  out << "\nWindows (top last):\n";
  const std::vector<const loop::Window*> windows = Windows();
  if (windows.empty()) out << "  (none open)\n";
  for (const loop::Window* f : windows) {
    out << "  - ";
    switch (f->kind) {
      case Kind::Modal:
      case Kind::Opened: {
        out << DialogName(*f->dialog)
            << (f->kind == Kind::Modal ? " (modal)" : " (opened by the test)");
        if (f->dialog->HasEnded()) out << ", ended with " << AnswerName(f->dialog->Result());
        const win::Control* focus = f->dialog->GetFocus();
        out << ", focus: " << (focus ? ControlName(*focus) : std::string("the dialog itself"));
        // Shown only when the dialog's own focus and the one the host was told of differ, which
        // points to a focus change that was not passed on.
        if (ShownFocus(*f->dialog) != focus) {
          const win::Control* shown = ShownFocus(*f->dialog);
          out << " (the host was told " << (shown ? ControlName(*shown) : std::string("none"))
              << ")";
        }
        break;
      }
      case Kind::Message:
        out << MessageName(Messages()[f->record])
            << (f->answered ? ", answered" : ", waiting for an answer");
        break;
      case Kind::File:
        out << FileName(FileDialogs()[f->record].request)
            << (f->answered ? ", answered" : ", waiting for an answer");
        break;
    }
    out << (f == windows.back() ? "   <- top\n" : "\n");
  }

  out << "\nTimers (in the order they would fire):\n";
  const std::vector<TimerInfo> timers = Timers();
  if (timers.empty()) out << "  (none running)\n";
  for (const TimerInfo& t : timers) {
    out << "  - " << (t.window != nullptr ? DialogName(*t.window) : std::string("a step owner"))
        << " timer " << t.id << ": every " << t.periodMs << " ms, next at t=" << t.dueMs << " ms\n";
  }

  out << "\nScript (next first):\n";
  if (script_.empty()) out << "  (empty: every step has been taken)\n";
  int n = 0;
  for (const Step& s : script_) {
    out << "  " << ++n << ". " << s.Describe();
    // Act sets the ready time on the front step alone, so later steps have no state to show.
    if (n == 1 && s.readyAt_) out << " (ready at t=" << Ms(*s.readyAt_) << " ms)";
    if (n == 1 && !s.readyAt_) out << " (waiting for its window to come to the top)";
    out << "\n";
  }

  out << "\nLast message boxes (oldest first):\n";
  const std::vector<MessageRecord>& messages = Messages();
  if (messages.empty()) out << "  (none shown)\n";
  // Keeps the last five: of 8 boxes, indexes 3 to 7 are listed. The size is unsigned, so
  // subtracting without the test would wrap round for fewer than five.
  const size_t first = messages.size() > 5 ? messages.size() - 5 : 0;
  for (size_t i = first; i < messages.size(); ++i) {
    const MessageRecord& m = messages[i];
    out << "  - t=" << m.shownAtMs << " ms " << MessageName(m) << " -> "
        << (m.answer ? AnswerName(m.answer) : std::string("not answered yet")) << "\n";
  }
  return out.str();
}

}  // namespace testing_support
