// The command line of d700bk-cli: a command, its operands and the options that answer what the
// window tool would ask.
#pragma once

#include <cstddef>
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

// The options that belong to some commands only; a command names those it owns (commands.cpp's
// table), an option the commands it belongs to.
enum Owned : unsigned {
  kIds = 1u << 0,
  kWait = 1u << 1,
  kAllIds = 1u << 2,
  kDeleteFree = 1u << 3,
  kSnapshot = 1u << 4,
  kNoSnapshot = 1u << 5,
  kDryRun = 1u << 6,
  kProtected = 1u << 7,
  kReplace = 1u << 8,
  kMetrics = 1u << 9,
  kProgram = 1u << 10,
  kJson = 1u << 11,
};

// What an option takes after its name.
enum class Takes {
  Nothing,       // a flag: "--name=value" is refused
  Value,         // "--name=value" or "--name value"
  Anything,      // --help, --version: whatever follows "=" is let be
  EndOfOptions,  // "--": every argument after it is the command or an operand
};

// One option of d700bk-cli: how it is written, what it takes, which commands it belongs to and
// what --help says of it. The table (OptionTable) is the one place an option is named: the
// command line is read with it and the Options section of --help is written from it.
struct Option {
  const char* name;   // "--port"
  const char* alias;  // another spelling ("-h"); nullptr for none
  Takes takes;
  // Takes the option into `o`. `value` is its value for Takes::Value, nullptr when the command
  // line ends before one; the option's own error text when it does not fit.
  std::optional<std::string> (*take)(const std::string* value, Options& o);
  unsigned owner;                 // the Owned flag; 0: an option of every command
  bool (*given)(const Options&);  // for an owned option: it was given
  const char* belongsTo;          // for an owned option: its commands, as a refusal names them
  // As --help lists it ("--port P"), and what it says of it, lines ending in "\n"; usage nullptr:
  // --help names it with its command, among the commands.
  const char* usage;
  const char* help;
};

// Every option, in the order --help lists them.
const Option* OptionsBegin();
const Option* OptionsEnd();
// The option written `name` (or its alias); nullptr for none. "--" is not looked up: it is an
// option only as a whole argument.
const Option* FindOption(const std::string& name);
// The Options section of --help: each option's usage and its lines, as the table gives them.
std::string OptionsHelp();

// One entry of --help: "  " and `usage`, then `lines` (each ending in "\n") from `column` on; a
// usage too long for that has them from the line below it.
std::string HelpEntry(const char* usage, const char* lines, std::size_t column);

// Reads the command line into `out`; an error text when it is not one. "--" ends the options:
// every argument after it is the command or an operand, even one that begins with "-".
std::optional<std::string> ParseCommandLine(int argc, char** argv, Options& out);

// "1-20", "1,5,12", "3" and mixtures of them: IDs from 1 to 99, ascending, each once.
bool ParseIdList(const std::string& text, std::vector<int>& out);
// A whole decimal number from `low` to `high`.
bool ParseNumber(const std::string& text, int low, int high, int& out);

}  // namespace cli
