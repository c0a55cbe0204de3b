// The command line of d700bk-cli: a command, its operands and the options that answer what the
// window tool would ask.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

// Exit statuses.
enum Status : int {
  kDone = 0,
  kFailed = 1,  // the processor or the line failed, or the operation did not happen
  kUsage = 2,   // a usage error, a file that cannot be read or written, or standard output or
                // error that could not be written
  kDiffer = 3,  // verify, diff: the two backups compared differ
};

// What --protected tells the restore to do at a protected program of the processor.
enum class Protected { Ask, Overwrite, Skip, Stop };

struct Options {
  std::string command;                // scan, list, backup, save-program, restore, store, show,
                                      // diff
  std::vector<std::string> operands;  // what follows the command, options removed
  std::vector<std::string> ports;     // every --port as given, in order; several for scan and
                                      // backup --all-ids, which then run on every line at once
  std::optional<int> id;              // --id
  std::vector<int> ids;               // --ids; empty: 01 to 99
  int waitMs = 0;                     // --wait; 0: the scan's own default
  bool allIds = false;                // backup --all-ids
  bool deleteFree = false;            // restore --delete-free
  Protected protectedPrograms = Protected::Ask;
  std::optional<std::string> snapshot;  // restore --snapshot FILE
  bool noSnapshot = false;              // restore --no-snapshot
  bool dryRun = false;                  // restore --dry-run
  bool replace = false;                 // store --replace
  std::optional<std::string> metrics;   // report --metrics FILE
  std::optional<int> program;           // verify --program N: that program alone
  bool json = false;                    // show, diff --json
  bool fast = false;                    // --fast
  bool quiet = false;                   // --quiet: errors and warnings alone on standard error
  bool help = false;
  bool version = false;
};

// Reads the command line into `out`; an error text when it is not one. "--" ends the options:
// every argument after it is the command or an operand, even one that begins with "-".
std::optional<std::string> ParseCommandLine(int argc, char** argv, Options& out);

// The text of --help.
const char* UsageText();

// "1-20", "1,5,12", "3" and mixtures of them: IDs from 1 to 99, ascending, each once.
bool ParseIdList(const std::string& text, std::vector<int>& out);
// A whole decimal number from `low` to `high`.
bool ParseNumber(const std::string& text, int low, int high, int& out);

}  // namespace cli
