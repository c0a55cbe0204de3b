// A host that delivers window timers in real time, for the one test that talks to a simulated
// processor over a real pseudo-terminal. Dialogs are not run modally here: the test drives the
// engine and pumps the timers itself until a condition holds or a deadline passes.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "platform/win/dialog.h"
#include "platform/win/host.h"

namespace devlink::testing_rt {

class RealTimeHost final : public win::Host {
 public:
  using Clock = std::chrono::steady_clock;

  // Delivers due timers until `done` holds (true) or `limit` has passed (false). Between ticks it
  // waits in poll() for the next due timer, so the loop never spins.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done()) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return false;
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (next == timers_.end() || it->second.due < next->second.due) next = it;
      if (next == timers_.end()) return done();
      if (next->second.due > now) {
        const auto until = std::min(next->second.due, deadline);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        poll(nullptr, 0, static_cast<int>(ms));
        continue;
      }
      // Re-armed before the handler runs, as a window timer is.
      next->second.due += std::chrono::milliseconds(next->second.periodMs);
      const auto [client, id] = next->first;
      client->Tick(id);
    }
    return true;
  }

  int RunModal(win::CDialog&) override { return win::IDCANCEL; }
  void DialogEnded(win::CDialog&) override {}
  void StartTimer(sched::Client& client, int id, int periodMs) override {
    timers_[{&client, id}] = {periodMs, Clock::now() + std::chrono::milliseconds(periodMs)};
  }
  void StopTimer(sched::Client& client, int id) override { timers_.erase({&client, id}); }
  void Forget(sched::Client& client) override {
    std::erase_if(timers_, [&](const auto& t) { return t.first.first == &client; });
  }
  int MessageBox(win::CDialog*, const std::string&, const std::string&, unsigned) override {
    ++messageBoxes;
    return win::IDOK;
  }
  std::optional<win::FileDialogResult> AskFile(const win::FileDialogRequest&) override {
    return std::nullopt;
  }
  void SetWaitCursor(bool on) override { waitCursor_ = on; }
  bool WaitCursorShown() const override { return waitCursor_; }
  std::string AppName() const override { return "d700bk"; }
  int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }
  void WindowDestroyed(win::CDialog& window) override { Forget(window); }

  int messageBoxes = 0;

 private:
  struct Timer {
    int periodMs;
    Clock::time_point due;
  };
  std::map<std::pair<sched::Client*, int>, Timer> timers_;
  bool waitCursor_ = false;
  Clock::time_point start_ = Clock::now();
};

}  // namespace devlink::testing_rt
