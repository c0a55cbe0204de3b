// d700bk-cli: the KXR-D700 Data Back Up Tool's operations from a command line, for scripts and
// for the service engineer's scan of a line (see --help).
#include <signal.h>
#include <unistd.h>

#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/out.h"
#include "cli/progress.h"
#include "cli/signals.h"
#include "platform/headless/headless_host.h"
#include "platform/serial/standard_streams.h"

#ifndef D700BK_VERSION
#error "the build passes the project's version as D700BK_VERSION"
#endif

namespace {

int Run(int argc, char** argv) {
  if (auto disagree = cli::TablesDisagree()) {
    cli::out::Message("d700bk-cli: " + *disagree + "\n");
    return cli::kFailed;
  }
  cli::Options options;
  if (auto error = cli::ParseCommandLine(argc, argv, options)) {
    cli::out::Message("d700bk-cli: " + *error + "\n");
    return cli::kUsage;
  }
  if (options.help) {
    cli::out::Result(cli::UsageText());
    return cli::kDone;
  }
  if (options.version) {
    cli::out::Result(std::string("d700bk-cli ") + D700BK_VERSION + "\n");
    return cli::kDone;
  }
  if (auto error = cli::CheckCommand(options)) {
    cli::out::Message("d700bk-cli: " + *error + "\n");
    return cli::kUsage;
  }
  cli::CatchStopSignals();

  using Shows = cli::Progress::Shows;
  cli::Progress progress(options.quiet                  ? Shows::Problems
                         : ::isatty(STDERR_FILENO) == 1 ? Shows::Bar
                                                        : Shows::Lines);
  try {
    return cli::RunCommand(options, progress);
  } catch (const headless::Stuck& stuck) {
    progress.Warn(std::string("d700bk-cli: ") + stuck.what());
    return cli::kFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream must not become the serial line.
  if (!serial::FillClosedStandardStreams()) return cli::kUsage;
  // Output into a pipe that closed (| head) ends with a write error, not with a signal.
  ::signal(SIGPIPE, SIG_IGN);
  cli::out::Open();
  return cli::out::Close(Run(argc, argv));
}
