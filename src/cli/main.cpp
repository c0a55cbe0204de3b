// d700bk-cli: the KXR-D700 Data Back Up Tool's operations from a command line, for scripts and
// for the service engineer's scan of a line (see --help).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/signals.h"
#include "platform/headless/headless_host.h"

#ifndef D700BK_VERSION
#error "the build passes the project's version as D700BK_VERSION"
#endif

int main(int argc, char** argv) {
  cli::Options options;
  if (auto error = cli::ParseCommandLine(argc, argv, options)) {
    std::fprintf(stderr, "d700bk-cli: %s\n", error->c_str());
    return cli::kUsage;
  }
  if (options.help) {
    std::fputs(cli::UsageText(), stdout);
    return cli::kDone;
  }
  if (options.version) {
    std::printf("d700bk-cli %s\n", D700BK_VERSION);
    return cli::kDone;
  }
  if (auto error = cli::CheckCommand(options)) {
    std::fprintf(stderr, "d700bk-cli: %s\n", error->c_str());
    return cli::kUsage;
  }
  // Output into a pipe that closed (| head) ends with a write error, not with a signal.
  ::signal(SIGPIPE, SIG_IGN);
  cli::CatchStopSignals();

  cli::Progress progress(::isatty(STDERR_FILENO) == 1);
  try {
    return cli::RunCommand(options, progress);
  } catch (const headless::Stuck& stuck) {
    progress.Print(std::string("d700bk-cli: ") + stuck.what());
    return cli::kFailed;
  }
}
