/*
 * Lets time pass for the loop, either by jumping to the moment asked for or by sleeping in poll().
 */
#include "platform/loop/clock.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>

namespace loop {

bool VirtualClock::WaitUntil(Time at) {
  // A moment already past leaves the clock where it is, so time never runs backwards.
  now_ = std::max(now_, at);
  return true;
}

Time SteadyClock::Now() const { return std::chrono::steady_clock::now() - start_; }

bool SteadyClock::WaitUntil(Time at) {
  std::vector<pollfd> none;
  return WaitReadable(at, none);
}

bool SteadyClock::WaitReadable(Time at, std::vector<pollfd>& watched) {
  const Time now = Now();
  if (now >= at) return true;
  // Rounded up: with 0.4 ms left, a timeout of 0 would make poll() return at once and the loop
  // spin. Sleeps are cut at an hour; the caller then sees false and waits again.
  const int64_t ms = std::chrono::ceil<std::chrono::milliseconds>(at - now).count();
  ::poll(watched.data(), watched.size(),
         static_cast<int>(std::clamp<int64_t>(ms, 1, 60 * 60 * 1000)));
  return Now() >= at;
}

}  // namespace loop
