// The scheduler: "call me after N ms, and again every N ms", "call me when this descriptor has
// something to read", and the clock those times are counted on. The operations (ops/) and the
// link (link/) keep their own time through it; the hosts implement it (win::Host for a window,
// loop::LoopHost for the command line and the tests, qt::QtHost for the screen).
//
// A Client is what a timer ticks for: each of its timers has an ID of its own choosing (IDs are
// per client, so no two clients need agree on numbers), and Tick(id) is called on each due tick.
// A handler may open a nested wait (a message box, a modal dialog), in which the same timer may
// tick again, as it always could on the window's timers. Timers due at the same moment tick in the
// order they were last started, whichever client they belong to, so a sequence spread over several
// clients runs exactly as it did on one window.
//
// Steps<Step> is how an owner holds its timers: a client whose IDs are the values of the owner's
// own `enum class Step`, which knows which of its steps run and can stop them all at once, and
// which takes them with it when it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

namespace sched {

class Client {
 public:
  virtual void Tick(int id) = 0;
  // Whether its timers may start now. A window's may only while it is shown, as on the platform
  // the window model comes from, and a host that keeps to that asks here; other clients always may.
  virtual bool TakesTicks() const { return true; }

 protected:
  ~Client() = default;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;

  // Starts or restarts timer `id` of `client`: its first tick comes `periodMs` from now, then one
  // every `periodMs`, until it is stopped.
  virtual void StartTimer(Client& client, int id, int periodMs) = 0;
  virtual void StopTimer(Client& client, int id) = 0;
  // Readiness of a descriptor, for a client that would otherwise look at it on a quick tick:
  // while watched, timer `id` of `client` also ticks as soon as `fd` polls readable (characters
  // wait, or the line hung up), and again after each tick while it still does; its own period
  // goes on as set. Watching again replaces the descriptor. The client must read what waits, or
  // stop watching, on such a tick. False when this scheduler cannot watch: the timer's ticks
  // alone come.
  virtual bool WatchReadable(Client& /*client*/, int /*id*/, int /*fd*/) { return false; }
  virtual void UnwatchReadable(Client& /*client*/, int /*id*/) {}
  // `client` is going away: its timers and watches end.
  virtual void Forget(Client& client) = 0;

  // Monotonic milliseconds since the scheduler started (virtual in the tests' host).
  virtual int64_t NowMs() const = 0;
};

template <class Step>
class Steps final : public Client {
 public:
  using Handler = std::function<void(Step)>;

  Steps(Scheduler& scheduler, Handler onTick) : scheduler_(scheduler), onTick_(std::move(onTick)) {}
  ~Steps() { scheduler_.Forget(*this); }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  // Starts or restarts `step`'s timer.
  void Start(Step step, int periodMs) {
    running_.insert(Id(step));
    scheduler_.StartTimer(*this, Id(step), periodMs);
  }
  void Stop(Step step) {
    running_.erase(Id(step));
    scheduler_.StopTimer(*this, Id(step));
  }
  // Every step of this owner.
  void StopAll() {
    for (int id : std::exchange(running_, {})) scheduler_.StopTimer(*this, id);
    scheduler_.Forget(*this);
  }
  bool Running(Step step) const { return running_.count(Id(step)) != 0; }
  bool AnyRunning() const { return !running_.empty(); }
  // See Scheduler::WatchReadable; the watch ends with Unwatch, StopAll or the owner.
  bool Watch(Step step, int fd) { return scheduler_.WatchReadable(*this, Id(step), fd); }
  void Unwatch(Step step) { scheduler_.UnwatchReadable(*this, Id(step)); }

  Scheduler& scheduler() const { return scheduler_; }
  int64_t NowMs() const { return scheduler_.NowMs(); }

  // Runs `step` now, as its tick would (the owner's handler).
  void Run(Step step) { onTick_(step); }
  void Tick(int id) override { onTick_(static_cast<Step>(id)); }

 private:
  static int Id(Step step) { return static_cast<int>(step); }

  Scheduler& scheduler_;
  Handler onTick_;
  std::set<int> running_;
};

}  // namespace sched
