#include "cli/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace cli {

namespace {

std::atomic<int> stopSignal{0};
std::atomic<int> liftedProgram{-1};

void OnStopSignal(int signal) {
  if (signal == SIGINT && stopSignal.load() == SIGINT) {
    // Asked twice: the person at the terminal wants out now.
    static const char kBye[] = "\nd700bk-cli: stopped at once\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, kBye, sizeof kBye - 1);
    if (const int p = liftedProgram.load(); p >= 0 && p < 100) {
      // Only what a handler may call: the number's two digits by hand.
      char said[] = "d700bk-cli: the protection of program nn may still be lifted\n";
      char* digits = said + sizeof "d700bk-cli: the protection of program " - 1;
      digits[0] = static_cast<char>('0' + p / 10);
      digits[1] = static_cast<char>('0' + p % 10);
      n = ::write(STDERR_FILENO, said, sizeof said - 1);
    }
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

void NoteLifted(int program) { liftedProgram.store(program); }

}  // namespace cli
