/*
 * Turns each blocking call into a nested run of Loop: RunModal, MessageBox and AskFile push a
 * window and loop until it is settled, RunUntil and RunFor loop for their caller. The waits share
 * timers_, watches_ and windows_, so a handler delivered by an inner wait may stop timers or close
 * windows that an outer one had seen. Loop therefore chooses afresh on each pass and keeps no
 * choice across a handler. Guard objects take waits and windows off their stacks whether a wait
 * returns or throws.
 */
#include "platform/loop/loop_host.h"

#include <poll.h>

#include <algorithm>

namespace loop {

namespace {

// Cuts off the fraction: 10.9 ms reads as 10.
int64_t ToMs(Time t) { return std::chrono::duration_cast<std::chrono::milliseconds>(t).count(); }

}  // namespace

bool MessageRecord::IsFailure() const {
  return icon == win::MB_ICONWARNING || icon == win::MB_ICONERROR;
}

LoopHost::LoopHost(std::unique_ptr<Clock> clock, AnswerPolicy& answers, std::string appName)
    : clock_(std::move(clock)), answers_(answers), appName_(std::move(appName)) {}

LoopHost::~LoopHost() {
  // Dialogs outliving the host must not call back into it; they are the owner's mistake, but a
  // dangling host would turn it into a crash far away from the cause.
  for (auto& window : windows_) {
    if (window->dialog != nullptr) window->dialog->RunEnded();
  }
}

void LoopHost::SetWaitLimitMs(int64_t ms) {
  // Zero or less is stored as Time::max(), which WaitLimitMs turns back into 0.
  waitLimit_ = ms > 0 ? Time(std::chrono::milliseconds(ms)) : Time::max();
}

int64_t LoopHost::WaitLimitMs() const { return waitLimit_ == Time::max() ? 0 : ToMs(waitLimit_); }

int64_t LoopHost::NowMs() const { return ToMs(Now()); }

// --- the stack of windows ---

Window& LoopHost::Push(Window::Kind kind, win::CDialog* dialog, size_t record) {
  // Allocated on its own, so the reference handed back stays good until Remove, whatever is pushed
  // or erased around it.
  auto window = std::make_unique<Window>();
  window->kind = kind;
  window->dialog = dialog;
  window->record = record;
  windows_.push_back(std::move(window));
  return *windows_.back();
}

void LoopHost::Remove(const Window* window) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [window](const std::unique_ptr<Window>& w) { return w.get() == window; });
  if (it == windows_.end()) return;
  // Told while the window still exists, since the policy reads its kind and dialog.
  answers_.WindowClosed(**it);
  windows_.erase(it);
}

void LoopHost::RemoveOpened(const win::CDialog& dialog) {
  KillTimersOf(dialog);
  shownFocus_.erase(&dialog);
  for (auto it = windows_.begin(); it != windows_.end();) {
    // Steps on before Remove erases the element, which would leave the iterator invalid. A modal
    // entry is passed over: RunModal's guard takes that one down.
    const Window* w = (it++)->get();
    if (w->dialog == &dialog && w->kind == Window::Kind::Opened) Remove(w);
  }
}

Window* LoopHost::Top() { return windows_.empty() ? nullptr : windows_.back().get(); }

win::CDialog* LoopHost::TopDialog() const {
  return windows_.empty() ? nullptr : windows_.back()->dialog;
}

std::vector<const Window*> LoopHost::Windows() const {
  std::vector<const Window*> out;
  for (const auto& w : windows_) out.push_back(w.get());
  return out;
}

bool LoopHost::IsOpen(const win::CDialog& dialog) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [&dialog](const std::unique_ptr<Window>& w) { return w->dialog == &dialog; });
}

// --- the loop ---

std::optional<LoopHost::TimerKey> LoopHost::NextTimer() const {
  // A full scan, because timers_ is sorted by client and id, not by due time. Of two timers due at
  // 30 ms with start orders 5 and 2, the one with 2 is chosen.
  std::optional<TimerKey> best;
  const TimerState* bestState = nullptr;
  for (const auto& [key, state] : timers_) {
    if (bestState == nullptr || state.due < bestState->due ||
        (state.due == bestState->due && state.startOrder < bestState->startOrder)) {
      best = key;
      bestState = &state;
    }
  }
  return best;
}

// `done` is tested before anything is delivered, so a condition that holds on entry returns
// without a tick. Each pass lets at most one thing happen, an answer or a tick, and then tests
// again.
void LoopHost::Loop(const std::function<bool()>& done, Time limit, AtDeadline atDeadline,
                    Wait wait) {
  wait.start = Now();
  wait.limit = limit;
  // Compared by subtraction, because start + Time::max() would overflow. A start at 200 ms with a
  // limit of 500 gives a deadline of 700.
  const Time deadline = limit >= Time::max() - wait.start ? Time::max() : wait.start + limit;
  waits_.push_back(std::move(wait));
  // Nested waits push and pop their own entries in between, so waits_.back() is this wait again
  // whenever this Loop reports.
  struct PopWait {
    std::vector<Wait>& waits;
    ~PopWait() { waits.pop_back(); }
  } popWait{waits_};

  while (!done()) {
    Window* top = Top();
    // Starts over after an answer, which may have closed `top` or put another window above it.
    if (top != nullptr && answers_.Act(*top)) continue;
    const std::optional<Time> actAt =
        top != nullptr ? answers_.ActsAt(*top) : std::optional<Time>();
    const std::optional<TimerKey> timer = NextTimer();
    const bool timerFirst = timer && (!actAt || timers_.at(*timer).due <= *actAt);
    const std::optional<Time> next = timerFirst ? timers_.at(*timer).due : actAt;

    // Starts over here too: the tick may have stopped the timer chosen above, and timers_.at would
    // then throw.
    if (DeliverReadable()) continue;

    if (!next) {
      if (atDeadline == AtDeadline::Stuck && watches_.empty()) {
        answers_.ReportStuck(AnswerPolicy::Stall::NothingCanMove, waits_.back());
      }
      if (WaitUntil(deadline)) return;
      continue;
    }
    // A real clock can pass the deadline while a handler runs, with a timer overdue.
    if (*next > deadline || Now() > deadline) {
      // False means that a descriptor woke the wait before the deadline, so its tick is delivered
      // first.
      if (!WaitUntil(deadline)) continue;
      if (atDeadline == AtDeadline::Return) return;
      answers_.ReportStuck(AnswerPolicy::Stall::PastLimit, waits_.back());
    }
    if (!WaitUntil(*next)) continue;
    // When the policy's moment came first there is nothing to do here: the next pass calls Act,
    // which can now act.
    if (timerFirst) {
      // With a period of 10 ms, a tick due at 20 and handled at 27 comes next at 37, not at 30.
      TimerState& state = timers_.at(*timer);
      // Re-armed before the handler runs: a handler that waits (a message box, a nested modal
      // run) sees it again; counted from now, so a late tick does not come twice.
      state.due = Now() + state.period;
      // Counted before the handler runs, so that waits nested in it already see the new number.
      ++ticks_;
      // The key is a copy and `state` is not touched after this call, so the handler may stop or
      // restart its own timer.
      timer->first->Tick(timer->second);
      if (tickObserver_) tickObserver_();
    }
  }
}

bool LoopHost::DeliverReadable() {
  if (watches_.empty()) return false;
  // Keys and descriptors are copied side by side, so that index i names the same watch in both
  // even after watches_ has changed.
  std::vector<TimerKey> keys;
  std::vector<pollfd> polled;
  for (const auto& [key, fd] : watches_) {
    keys.push_back(key);
    polled.push_back(pollfd{fd, POLLIN, 0});
  }
  // A timeout of 0 only looks and never sleeps; a failed poll counts as nothing ready.
  if (::poll(polled.data(), polled.size(), 0) <= 0) return false;
  for (std::size_t i = 0; i < polled.size(); ++i) {
    // A descriptor closed under its watch would poll "invalid" forever: it has nothing to say.
    if ((polled[i].revents & POLLNVAL) != 0) {
      watches_.erase(keys[i]);
      continue;
    }
    // Hang-ups and errors are reported without being asked for, and they are delivered as ticks
    // like readable data.
    if (polled[i].revents == 0) continue;
    ++ticks_;
    // The timer under the same key keeps its due time; this tick comes in addition to it.
    keys[i].first->Tick(keys[i].second);
    if (tickObserver_) tickObserver_();
    // One tick a call: the handler may have closed or unwatched other descriptors, which makes the
    // rest of this poll's results stale.
    return true;
  }
  return false;
}

bool LoopHost::WaitUntil(Time at) {
  if (watches_.empty()) return clock_->WaitUntil(at);
  std::vector<pollfd> polled;
  for (const auto& [key, fd] : watches_) polled.push_back(pollfd{fd, POLLIN, 0});
  // The poll results are dropped here; DeliverReadable polls again on the next pass to find what
  // is ready.
  return clock_->WaitReadable(at, polled);
}

void LoopHost::RunFor(int64_t ms) {
  // The condition never holds, so only the deadline ends this wait.
  Loop([] { return false; }, std::chrono::milliseconds(ms), AtDeadline::Return,
       Wait{"RunFor(" + std::to_string(ms) + ")"});
}

// A limit of 0 means no time at all here, unlike in SetWaitLimitMs, where it lifts the limit.
void LoopHost::RunUntil(const std::function<bool()>& done, int64_t limitMs,
                        const std::string& what) {
  Loop(done, limitMs < 0 ? waitLimit_ : Time(std::chrono::milliseconds(limitMs)), AtDeadline::Stuck,
       Wait{what});
}

// A message box or file dialog stays open, with timers running, until the policy answers it.
Window LoopHost::AwaitAnswer(Window& window) {
  window.initialised = true;
  struct Pop {
    LoopHost& host;
    const Window* window;
    ~Pop() { host.Remove(window); }
  } pop{*this, &window};
  Loop([&window] { return window.answered; }, waitLimit_, AtDeadline::Stuck,
       Wait{window.kind == Window::Kind::Message ? "an answer to a message box"
                                                 : "an answer to a file dialog",
            &window});
  // Copied out before `pop` removes the window, so the caller reads the answer or path from a copy
  // of its own.
  return window;
}

void LoopHost::Answer(Window& box, int answer) {
  box.answer = answer;
  box.answered = true;
  // Reached by index, since messages_ may have grown and moved its records while the box was up.
  messages_[box.record].answer = answer;
}

void LoopHost::AnswerFile(Window& fileDialog, std::optional<std::string> path) {
  fileDialog.path = std::move(path);
  fileDialog.answered = true;
}

// --- windows ---

int LoopHost::RunModal(win::CDialog& dialog) {
  dialog.CreateControls();
  // Pushed before InitDialog, so that the dialog counts as open during it and FocusChanged keeps
  // the focus it sets.
  Window& window = Push(Window::Kind::Modal, &dialog, 0);
  dialogsOpened_.push_back(dialog.Template().id);
  // Whatever way the run is left (a nested wait may throw Stuck), the window goes.
  struct EndRun {
    LoopHost& host;
    win::CDialog& dialog;
    const Window* window;
    ~EndRun() {
      host.KillTimersOf(dialog);
      host.shownFocus_.erase(&dialog);
      host.Remove(window);
      // Last, when the host keeps no timer, focus or window of the dialog any more.
      dialog.RunEnded();
    }
  } endRun{*this, dialog, &window};

  dialog.InitDialog();
  window.initialised = true;
  // A dialog that ended itself in InitDialog passes this test at once, and no tick is delivered.
  Loop([&dialog] { return dialog.HasEnded(); }, waitLimit_, AtDeadline::Stuck,
       Wait{"a modal run to end", &window});
  // Read before the guard calls RunEnded.
  return dialog.Result();
}

void LoopHost::DialogEnded(win::CDialog& dialog) {
  // A modal run notices by itself; an opened window goes away at once.
  for (const auto& window : windows_) {
    if (window->dialog == &dialog && window->kind == Window::Kind::Opened) {
      // Close erases from the list being walked, so the function must return straight after it.
      Close(dialog);
      return;
    }
  }
}

bool LoopHost::Open(win::CDialog& dialog) {
  if (IsOpen(dialog)) return false;
  dialog.CreateControls();
  const Window* window = &Push(Window::Kind::Opened, &dialog, 0);
  dialogsOpened_.push_back(dialog.Template().id);
  dialog.InitDialog();
  // A dialog that ended itself in its initialisation is gone already.
  for (auto& w : windows_) {
    // `window` is compared by address and never followed, as it may already be destroyed.
    if (w.get() == window) w->initialised = true;
  }
  return true;
}

void LoopHost::Close(win::CDialog& dialog) {
  // Makes a second call harmless, as when the dialog has already closed itself through
  // DialogEnded.
  if (!IsOpen(dialog)) return;
  RemoveOpened(dialog);
  dialog.RunEnded();
}

// Unlike Close, makes no call back into the dialog.
void LoopHost::WindowDestroyed(win::CDialog& dialog) { RemoveOpened(dialog); }

void LoopHost::FocusChanged(win::CDialog& dialog, win::Control* control) {
  if (IsOpen(dialog)) shownFocus_[&dialog] = control;
}

const win::Control* LoopHost::ShownFocus(const win::CDialog& dialog) const {
  auto it = shownFocus_.find(&dialog);
  return it == shownFocus_.end() ? nullptr : it->second;
}

// --- timers ---

void LoopHost::StartTimer(sched::Client& client, int id, int periodMs) {
  // A window that is not shown has no timers, as on the platform (SetTimer fails there).
  if (!client.TakesTicks()) return;
  // With the default minimum, a request for 1 ms runs at 10.
  const Time period = std::chrono::milliseconds(std::max(periodMs, minimumPeriodMs_));
  timers_[{&client, id}] = TimerState{period, Now() + period, ++timerOrder_};
}

// A watch under the same key is not touched; UnwatchReadable or Forget ends it.
void LoopHost::StopTimer(sched::Client& client, int id) { timers_.erase({&client, id}); }

bool LoopHost::WatchReadable(sched::Client& client, int id, int fd) {
  if (!client.TakesTicks() || fd < 0) return false;
  watches_[{&client, id}] = fd;
  return true;
}

void LoopHost::UnwatchReadable(sched::Client& client, int id) { watches_.erase({&client, id}); }

void LoopHost::Forget(sched::Client& client) { KillTimersOf(client); }

void LoopHost::KillTimersOf(const sched::Client& client) {
  std::erase_if(timers_, [&client](const auto& entry) { return entry.first.first == &client; });
  std::erase_if(watches_, [&client](const auto& entry) { return entry.first.first == &client; });
}

std::optional<TimerInfo> LoopHost::Timer(const sched::Client& client, int id) const {
  // The cast serves only to build the lookup key; nothing is changed through it.
  auto it = timers_.find({const_cast<sched::Client*>(&client), id});
  if (it == timers_.end()) return std::nullopt;
  return TimerInfo{it->first.first, DialogOf(client), id, static_cast<int>(ToMs(it->second.period)),
                   ToMs(it->second.due)};
}

const win::CDialog* LoopHost::DialogOf(const sched::Client& client) const {
  // A window's timers run only while it is open, so an open window is the only one they can be of.
  for (const auto& w : windows_) {
    if (w->dialog != nullptr && static_cast<const sched::Client*>(w->dialog) == &client) {
      return w->dialog;
    }
  }
  return nullptr;
}

std::vector<TimerInfo> LoopHost::Timers() const {
  std::vector<std::pair<uint64_t, TimerInfo>> all;
  for (const auto& [key, state] : timers_) {
    // The key comes from timers_ itself, so Timer finds it and the result can be dereferenced.
    all.push_back({state.startOrder, *Timer(*key.first, key.second)});
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.second.dueMs != b.second.dueMs ? a.second.dueMs < b.second.dueMs : a.first < b.first;
  });
  std::vector<TimerInfo> out;
  for (auto& [order, info] : all) out.push_back(info);
  return out;
}

// --- message boxes, file dialogs, cursor ---

int LoopHost::MessageBox(win::CDialog* owner, const std::string& text, const std::string& caption,
                         unsigned type) {
  MessageRecord m;
  m.text = text;
  m.caption = caption;
  m.type = type;
  m.icon = type & win::MB_ICONMASK;
  m.buttons = type & win::MB_TYPEMASK;
  // Cancel is the default only when the box has that button: MB_DEFBUTTON2 on a box with OK alone
  // still gives IDOK.
  m.defaultButton =
      ((type & win::MB_DEFMASK) == win::MB_DEFBUTTON2 && m.buttons == win::MB_OKCANCEL)
          ? win::IDCANCEL
          : win::IDOK;
  m.shownAtMs = NowMs();
  m.ownerTemplateId = owner ? owner->Template().id : 0;
  // Recorded before the window is pushed, because the window refers to its record by index.
  messages_.push_back(m);
  return AwaitAnswer(Push(Window::Kind::Message, nullptr, messages_.size() - 1)).answer;
}

std::optional<win::FileDialogResult> LoopHost::AskFile(const win::FileDialogRequest& request) {
  fileDialogs_.push_back(FileDialogRecord{request, std::nullopt, NowMs()});
  // An index and not a reference: a timer handler may open another file dialog meanwhile and make
  // the vector move.
  const size_t record = fileDialogs_.size() - 1;
  const Window answered = AwaitAnswer(Push(Window::Kind::File, nullptr, record));
  if (!answered.path) return std::nullopt;
  win::FileDialogResult result;
  result.path = *answered.path;
  // "/home/a.bin" gives the name "a.bin", a path without a slash is its own name, and one that
  // ends in a slash gives an empty name.
  const size_t slash = result.path.find_last_of('/');
  result.fileName = slash == std::string::npos ? result.path : result.path.substr(slash + 1);
  fileDialogs_[record].answer = result.path;
  return result;
}

void LoopHost::SetWaitCursor(bool on) {
  // Calls are not counted: two with true leave one entry, and a single false switches the cursor
  // off.
  if (on == waitCursorOn_) return;
  waitCursorOn_ = on;
  waitCursor_.push_back({NowMs(), on});
}

}  // namespace loop
