// The commands of d700bk-cli. Each runs the window tool's own operations in a Session and returns
// the exit status (cli::Status); what the processor said goes to standard error as the window
// would show it, what the command was asked for (a list, a scan, a file's contents) to standard
// output.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/progress.h"

namespace cli {

// Checks the operands and the options against the command; an error text when they do not fit.
// Each command owns its options, its checks and its run function (commands.cpp's table).
std::optional<std::string> CheckCommand(const Options& options);

// What the tables of commands and options would leave out, checked at start-up: a command without
// its checks or its run function, an option that --help does not name, an owned option that no
// command owns or no check refuses elsewhere. Nothing when they agree.
std::optional<std::string> TablesDisagree();

// The text of --help: its Commands from the table of commands, its Options from that of options.
const char* UsageText();

// Runs `options.command`; the options have passed CheckCommand.
int RunCommand(const Options& options, Progress& progress);

// `show`: needs no processor (show.cpp).
int RunShow(const Options& options);

// `diff`: needs no processor either (diff.cpp).
int RunDiff(const Options& options);

// `report DIR`: the nightly back-up folder's page, and its metrics (report.cpp).
int RunReport(const Options& options);

}  // namespace cli
