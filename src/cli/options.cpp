/*
 * Reads the command line into Options through one table, kOptions, whose rows hold each option's
 * spelling, its value rule, the function that stores it and its help text. ParseCommandLine splits
 * the arguments, finds the row with FindOption and calls its `take`; what is no option becomes the
 * command or an operand. OptionsHelp writes the help from the same rows, so parsing and help
 * cannot name different options. Whether an option suits the command is not decided here: a row
 * merely carries `owner`, `given` and `belongsTo` for that check.
 */
#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>

namespace cli {

namespace {

// The match is exact, case included; nullopt lets the caller quote the refused word in its error.
std::optional<Protected> ProtectedFrom(const std::string& text) {
  if (text == "ask") return Protected::Ask;
  if (text == "overwrite") return Protected::Overwrite;
  if (text == "skip") return Protected::Skip;
  if (text == "stop") return Protected::Stop;
  return std::nullopt;
}

// An option's value, or the error text when there is none or it does not fit.
using Taken = std::optional<std::string>;

// For options whose parser stores the result itself. Callers test the pointer first in the same
// condition, so a missing value is refused without being read.
Taken Fits(bool fits, const char* error) {
  if (fits) return std::nullopt;
  return std::string(error);
}

// A flag: given is all it says.
template <bool Options::*flag>
Taken Set(const std::string*, Options& o) {
  // The member is a template argument, so each flag gets a plain function of its own that fits
  // Option::take, which can hold no captured state.
  o.*flag = true;
  return std::nullopt;
}

// A file the option writes into: any path but an empty one.
template <std::optional<std::string> Options::*file>
Taken File(const std::string* value, Options& o, const char* error) {
  // "--snapshot=" arrives as a value that is present but empty, and is refused like a missing one.
  if (value == nullptr || value->empty()) return std::string(error);
  o.*file = *value;
  return std::nullopt;
}

// In the order --help lists them.
constexpr Option kOptions[] = {
    {"--port", nullptr, Takes::Value,
     [](const std::string* v, Options& o) -> Taken {
       if (v == nullptr || v->empty()) {
         return "--port needs a COM number (1-4), a device path or a network port";
       }
       // Ports add up in the order given; a repeated --id or --ids replaces the earlier value
       // instead.
       o.ports.push_back(*v);
       return std::nullopt;
     },
     0, nullptr, nullptr, "--port P",
     "COM 1 to 4, as the window tool maps them, a device path such as\n"
     "/dev/ttyUSB0, or a serial port shared on the network:\n"
     "rfc2217://HOST:PORT (telnet, RFC 2217: the tool sets the far port\n"
     "to 19200 8N1) or socket://HOST:PORT (a raw stream; the server's\n"
     "port is set up there); default: the port last confirmed in the\n"
     "window tool. scan and backup --all-ids take several --port options\n"
     "and work on all those lines at once: each result line then begins\n"
     "with its port, and the files are DIR/LINE_ID-nn.kxb, LINE being the\n"
     "port with / and : written as _ (COM1, ttyUSB0, rfc2217_rack1_4001).\n"
     "A network port in use is tried again for up to 3 s\n"},
    {"--id", nullptr, Takes::Value,
     [](const std::string* v, Options& o) -> Taken {
       // Parsed into a local because ParseNumber writes to an int, not an optional; o.id stays
       // unset when the value is refused.
       int id = 0;
       if (v == nullptr || !ParseNumber(*v, 1, 99, id)) return "--id needs a number from 1 to 99";
       o.id = id;
       return std::nullopt;
     },
     0, nullptr, nullptr, "--id N",
     "the processor's ID, 1 to 99; default: the ID last confirmed there\n"},
    {"--ids", nullptr, Takes::Value,
     [](const std::string* v, Options& o) {
       // A list that parses holds at least one ID, which is why the row's `given` can take an
       // empty vector to mean that --ids was absent.
       return Fits(v != nullptr && ParseIdList(*v, o.ids),
                   "--ids needs IDs from 1 to 99, such as 1-20 or 1,5,12");
     },
     kIds, [](const Options& o) { return !o.ids.empty(); }, "scan and backup --all-ids",
     "--ids LIST", "scan, backup --all-ids: only these IDs (1-20, 1,5,12, ...)\n"},
    {"--wait", nullptr, Takes::Value,
     [](const std::string* v, Options& o) {
       // The lower limit of 10 keeps 0 free to mean "not given", which `given` and the default of
       // waitMs rely on. Lowering it to 0 would make "--wait 0" look absent.
       return Fits(v != nullptr && ParseNumber(*v, 10, 10000, o.waitMs),
                   "--wait needs milliseconds from 10 to 10000");
     },
     kWait, [](const Options& o) { return o.waitMs != 0; }, "scan and backup --all-ids",
     "--wait MS",
     "scan, backup --all-ids: how long an ID may take to answer hello\n"
     "(default 150)\n"},
    // Named among the commands: it makes backup another command.
    {"--all-ids", nullptr, Takes::Nothing, Set<&Options::allIds>, kAllIds,
     [](const Options& o) { return o.allIds; }, "backup", nullptr, nullptr},
    {"--delete-free", nullptr, Takes::Nothing, Set<&Options::deleteFree>, kDeleteFree,
     [](const Options& o) { return o.deleteFree; }, "restore", "--delete-free",
     "restore: delete the programs that the file marks as not used\n"
     "(without it they stay on the processor)\n"},
    {"--protected", nullptr, Takes::Value,
     [](const std::string* v, Options& o) -> Taken {
       // Tested apart from the unknown word below, whose message has to read *v.
       if (v == nullptr) return "--protected needs ask, overwrite, skip or stop";
       const std::optional<Protected> p = ProtectedFrom(*v);
       if (!p) return "--protected needs ask, overwrite, skip or stop, not \"" + *v + "\"";
       o.protectedPrograms = *p;
       return std::nullopt;
     },
     kProtected, [](const Options& o) { return o.protectedPrograms != Protected::Ask; }, "restore",
     "--protected=WHAT",
     "restore, at a program that is protected on the processor:\n"
     "overwrite (it and every later one), skip (leave it as it is) or stop\n"
     "(end the restore there). Needed: there is nobody to ask (ask). It\n"
     "also governs deletes (--delete-free): under skip a protected program\n"
     "is not deleted and keeps its protection, under stop the restore ends\n"
     "there, under overwrite its protection is lifted and it is deleted\n"},
    {"--snapshot", nullptr, Takes::Value,
     [](const std::string* v, Options& o) {
       return File<&Options::snapshot>(v, o, "--snapshot needs the file to write it into");
     },
     kSnapshot, [](const Options& o) { return o.snapshot.has_value(); }, "restore",
     "--snapshot FILE",
     "restore: before the first write, back up what the processor holds\n"
     "into FILE (default: $XDG_STATE_HOME/d700bk/snapshots/\n"
     "LINE_ID-nn-TIME.kxb, ~/.local/state/... without it, -2, -3, ...\n"
     "before .kxb when taken); restoring that file undoes the restore.\n"
     "A snapshot never replaces a file: FILE must not exist (least of\n"
     "all be the file restored). A snapshot that cannot be made, or is\n"
     "stopped, ends the restore before anything is written\n"},
    {"--no-snapshot", nullptr, Takes::Nothing, Set<&Options::noSnapshot>, kNoSnapshot,
     [](const Options& o) { return o.noSnapshot; }, "restore", "--no-snapshot",
     "restore: take no snapshot\n"},
    {"--dry-run", nullptr, Takes::Nothing, Set<&Options::dryRun>, kDryRun,
     [](const Options& o) { return o.dryRun; }, "restore", "--dry-run",
     "restore: read the processor and print what the restore would write,\n"
     "skip, delete and unprotect; nothing is written\n"},
    {"--replace", nullptr, Takes::Nothing, Set<&Options::replace>, kReplace,
     [](const Options& o) { return o.replace; }, "store", "--replace",
     "store: replace the program that the slot holds\n"},
    {"--program", nullptr, Takes::Value,
     [](const std::string* v, Options& o) -> Taken {
       // Program 0 is valid, so the field is an optional and `given` asks has_value(), not whether
       // the number is nonzero.
       int program = 0;
       if (v == nullptr || !ParseNumber(*v, 0, 50, program)) {
         return "--program needs a program number from 00 to 50";
       }
       o.program = program;
       return std::nullopt;
     },
     kProgram, [](const Options& o) { return o.program.has_value(); }, "verify", "--program N",
     "verify: read and compare program N (00 to 50) alone\n"},
    {"--metrics", nullptr, Takes::Value,
     [](const std::string* v, Options& o) {
       return File<&Options::metrics>(v, o, "--metrics needs the file to write them into");
     },
     kMetrics, [](const Options& o) { return o.metrics.has_value(); }, "report", "--metrics FILE",
     "report: also write FILE, the same in Prometheus's text format (for\n"
     "node_exporter's textfile collector)\n"},
    {"--json", nullptr, Takes::Nothing, Set<&Options::json>, kJson,
     [](const Options& o) { return o.json; }, "show, diff, verify, list and scan", "--json",
     "show, verify, diff, list, scan: as JSON (paths as the file system's bytes,\n"
     "program names and texts from the processor's Latin-1)\n"},
    {"--fast", nullptr, Takes::Nothing, Set<&Options::fast>, 0, nullptr, nullptr, "--fast",
     "exchanges at line speed: the same commands, each sent as soon as the\n"
     "reply before it is in (also Fast=1 in section [EXCHANGE] of the\n"
     "settings file); without it, the window tool's own pauses\n"},
    {"--quiet", nullptr, Takes::Nothing, Set<&Options::quiet>, 0, nullptr, nullptr, "--quiet",
     "only warnings and errors on standard error: no progress, no\n"
     "questions with their answers, no notices\n"},
    {"--help", "-h", Takes::Anything, Set<&Options::help>, 0, nullptr, nullptr, "--help",
     "this text\n"},
    {"--version", nullptr, Takes::Anything, Set<&Options::version>, 0, nullptr, nullptr,
     "--version", "the version\n"},
    {"--", nullptr, Takes::EndOfOptions, nullptr, 0, nullptr, nullptr, "--",
     "the end of the options: what follows is the command or an operand,\n"
     "even when it begins with - (a file named -x.kxb)\n"},
};

// Where an option's lines begin in --help.
constexpr std::size_t kHelpColumn = 20;

}  // namespace

// Digits alone pass, so a sign, a space or an empty text is refused, while leading zeros are fine:
// "07" is 7. Nine digits at most keep the value below 1000000000, within a 32-bit int, so atoi
// cannot overflow. `out` is written only on success, and callers may pass a field that holds a
// default.
bool ParseNumber(const std::string& text, int low, int high, int& out) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int value = std::atoi(text.c_str());
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// Splits at commas and reads each part as one ID or as a range. The set sorts and drops
// duplicates: "5,1-3,2" gives 1, 2, 3, 5. An empty part, as in "1," or "1,,2", fails in
// ParseNumber and refuses the whole list.
bool ParseIdList(const std::string& text, std::vector<int>& out) {
  std::set<int> ids;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // For the last part `comma` is npos; the count is then still far larger than the text, and
    // substr stops at its end.
    const std::string part = text.substr(start, comma - start);
    const std::size_t dash = part.find('-');
    int from = 0, to = 0;
    if (dash == std::string::npos) {
      if (!ParseNumber(part, 1, 99, from)) return false;
      to = from;
    } else if (!ParseNumber(part.substr(0, dash), 1, 99, from) ||
               !ParseNumber(part.substr(dash + 1), 1, 99, to) || to < from) {
      // Only the first dash splits, so "1-2-3" leaves "2-3" as the upper end, which is no number.
      // A descending range such as "5-3" is refused too, while "4-4" is the single ID 4.
      return false;
    }
    for (int id = from; id <= to; ++id) ids.insert(id);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Assigned once the whole list has parsed, so a refused list leaves `out` as it was.
  out.assign(ids.begin(), ids.end());
  return true;
}

// A half-open range over the table, whose array type stays private to this file; the end pointer
// must not be read.
const Option* OptionsBegin() { return std::begin(kOptions); }
const Option* OptionsEnd() { return std::end(kOptions); }

const Option* FindOption(const std::string& name) {
  for (const Option& option : kOptions) {
    // The "--" row has no `take` function. Passing over it keeps ParseCommandLine from calling a
    // null pointer when "--=x" is split into the name "--"; that argument is reported as unknown.
    if (option.takes == Takes::EndOfOptions) continue;
    if (name == option.name || (option.alias != nullptr && name == option.alias)) return &option;
  }
  return nullptr;
}

std::string OptionsHelp() {
  std::string text;
  for (const Option& option : kOptions) {
    // --all-ids has neither usage nor help text, and HelpEntry would read both.
    if (option.usage == nullptr) continue;
    text += HelpEntry(option.usage, option.help, kHelpColumn);
  }
  return text;
}

// The usage, indented by two, must leave at least two spaces before `column`. At column 20 a usage
// of 16 characters such as "--protected=WHAT" still fits: 18 + 2 is 20, and two spaces follow. One
// character more moves the lines below it.
std::string HelpEntry(const char* usage, const char* lines, std::size_t column) {
  std::string text = std::string("  ") + usage;
  // A usage too long for the column has its lines below it.
  text += text.size() + 2 <= column ? std::string(column - text.size(), ' ')
                                    : "\n" + std::string(column, ' ');
  // Each piece is copied with its line end. The first is already in place after the usage, so only
  // later ones are indented. The last line must end in "\n" as well, because the result of strchr
  // is used without a test.
  for (const char* line = lines; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    if (line != lines) text += std::string(column, ' ');
    text.append(line, end + 1);
    line = end + 1;
  }
  return text;
}

// Works from left to right and stops at the first error, leaving in `o` whatever the earlier
// arguments set. Options may stand before, between or after the operands.
std::optional<std::string> ParseCommandLine(int argc, char** argv, Options& o) {
  // The first word that is no option is the command, the others its operands.
  auto operand = [&o](std::string word) {
    // An empty command marks that none has been seen yet.
    if (o.command.empty()) {
      o.command = std::move(word);
    } else {
      o.operands.push_back(std::move(word));
    }
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded) {
      operand(arg);
      continue;
    }
    // Tested before the lookup, since FindOption does not return this row. A second "--" comes
    // after optionsEnded is set and is therefore an operand.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg, value;
    bool hasValue = false;
    // Only long options are split, at the first "=": "--snapshot=a=b" has the value "a=b". "-h=x"
    // stays whole and is unknown.
    if (arg.rfind("--", 0) == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
    }
    const Option* option = FindOption(name);
    if (option == nullptr) {
      // A lone "-" is a word, not an option, and goes to the operands.
      if (arg.size() > 1 && arg[0] == '-') return "unknown option " + arg + " (see --help)";
      operand(arg);
      continue;
    }
    if (option->takes == Takes::Nothing && hasValue) return name + " takes no value";
    // A value from "--name=value" or from the next argument.
    if (option->takes == Takes::Value && !hasValue && i + 1 < argc) {
      // The next argument is taken whatever it looks like, so "--snapshot -x.kxb" names the file
      // -x.kxb. Advancing `i` keeps it from being read again as an operand.
      value = argv[++i];
      hasValue = true;
    }
    // A null pointer tells `take` that the command line ended before a value, whereas "--name="
    // passes an empty string. Flags ignore the pointer, so "--help=x" acts as --help.
    if (auto error = option->take(hasValue ? &value : nullptr, o)) return error;
  }
  return std::nullopt;
}

}  // namespace cli
