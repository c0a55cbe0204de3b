// The clock a loop host (loop_host.h) runs on: virtual, for tests, or the machine's own.
//
// Time is counted from the clock's start. The loop asks the clock to wait until the next thing is
// due; a virtual clock jumps there at once, the real one sleeps. A real sleep may end early (a
// signal), so WaitUntil says whether the moment has come, and the loop looks again when it has not.
#pragma once

#include <poll.h>

#include <chrono>
#include <vector>

namespace loop {

// Since the clock started. Finer than the millisecond, so that the real clock's timers are not
// rounded to it.
using Time = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() const = 0;
  // Waits until `at`; true when Now() has reached it.
  virtual bool WaitUntil(Time at) = 0;
  // Waits until `at` or until one of `watched` polls ready, whichever comes first; true when
  // Now() has reached `at`. A clock that cannot wait on descriptors waits until `at`: the loop
  // looks at them again afterwards.
  virtual bool WaitReadable(Time at, std::vector<pollfd>& /*watched*/) { return WaitUntil(at); }
};

// Stands still until the loop moves it: a 51-program back-up runs in milliseconds of real time,
// and every timeout falls on its exact moment.
class VirtualClock final : public Clock {
 public:
  Time Now() const override { return now_; }
  bool WaitUntil(Time at) override;

 private:
  Time now_{0};
};

// The machine's monotonic clock; waits sleep in poll(), woken early by a watched descriptor.
class SteadyClock final : public Clock {
 public:
  Time Now() const override;
  bool WaitUntil(Time at) override;
  bool WaitReadable(Time at, std::vector<pollfd>& watched) override;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace loop
