#include "cli/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace cli {

namespace {

std::atomic<int> stopSignal{0};

void OnStopSignal(int signal) {
  if (signal == SIGINT && stopSignal.load() == SIGINT) {
    // Asked twice: the person at the terminal wants out now.
    static const char kBye[] = "\nd700bk-cli: stopped at once\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kBye, sizeof kBye - 1);
    ::_exit(128 + SIGINT);
  }
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted waits come back early and look at the flag.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return stopSignal.load(); }

}  // namespace cli
