#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

namespace cli {

namespace {

constexpr const char* kUsageText =
    "Usage: d700bk-cli COMMAND [OPERANDS] [OPTIONS]\n"
    "\n"
    "Runs the operations of the KXR-D700 Data Back Up Tool (d700bk) without its window, for\n"
    "scripts: the same connect, program-list read, back-up, restore and store, with the same\n"
    "messages on standard error. What the window would ask is answered by the options.\n"
    "\n"
    "Commands:\n"
    "  scan                       which IDs 01-99 answer on the line, and what each one is\n"
    "  list                       the processor's 51 program slots, as the window lists them\n"
    "  backup FILE.kxb            back up all programs of the processor into FILE.kxb\n"
    "  backup --all-ids DIR       back up every processor that answers into DIR/ID-nn.kxb\n"
    "  save-program N FILE.kxd    save program N (02-50) of the processor into FILE.kxd\n"
    "  restore FILE.kxb           restore a backup file into the processor; at the end it names\n"
    "                             every step that failed, what was not restored and how to\n"
    "                             undo it from the snapshot\n"
    "  store FILE.kxb N SLOT|new  store program N of a backup file into slot SLOT (01-50), or\n"
    "                             as a new program where the processor puts it\n"
    "  verify FILE.kxb [--json]   read the processor (nothing is written, deleted or locked)\n"
    "                             and compare it with FILE.kxb, as diff compares two files\n"
    "  verify FILE.kxb --program N\n"
    "                             the same for program N (00-50) alone: only it is read\n"
    "  show FILE.kxb [--json]     a backup file's programs, panel lock and device information\n"
    "  diff A.kxb B.kxb [--json]  compare two backup files slot by slot, then panel lock and\n"
    "                             device information: a line for each program that differs\n"
    "  report DIR [--metrics FILE]\n"
    "                             write DIR/index.html, a page of the nightly back-ups in DIR:\n"
    "                             each processor's last complete back-up, what changed night\n"
    "                             by night (as diff compares), the nights that failed\n"
    "\n"
    "Options:\n"
    "  --port P          COM 1 to 4, as the window tool maps them, a device path such as\n"
    "                    /dev/ttyUSB0, or a serial port shared on the network:\n"
    "                    rfc2217://HOST:PORT (telnet, RFC 2217: the tool sets the far port\n"
    "                    to 19200 8N1) or socket://HOST:PORT (a raw stream; the server's\n"
    "                    port is set up there); default: the port last confirmed in the\n"
    "                    window tool. scan and backup --all-ids take several --port options\n"
    "                    and work on all those lines at once: each result line then begins\n"
    "                    with its port, and the files are DIR/LINE_ID-nn.kxb, LINE being the\n"
    "                    port with / and : written as _ (COM1, ttyUSB0, rfc2217_rack1_4001).\n"
    "                    A network port in use is tried again for up to 3 s\n"
    "  --id N            the processor's ID, 1 to 99; default: the ID last confirmed there\n"
    "  --ids LIST        scan, backup --all-ids: only these IDs (1-20, 1,5,12, ...)\n"
    "  --wait MS         scan, backup --all-ids: how long an ID may take to answer hello\n"
    "                    (default 150)\n"
    "  --delete-free     restore: delete the programs that the file marks as not used\n"
    "                    (without it they stay on the processor)\n"
    "  --protected=WHAT  restore, at a program that is protected on the processor:\n"
    "                    overwrite (it and every later one), skip (leave it as it is) or stop\n"
    "                    (end the restore there). Needed: there is nobody to ask (ask). It\n"
    "                    also governs deletes (--delete-free): under skip a protected program\n"
    "                    is not deleted and keeps its protection, under stop the restore ends\n"
    "                    there, under overwrite its protection is lifted and it is deleted\n"
    "  --snapshot FILE   restore: before the first write, back up what the processor holds\n"
    "                    into FILE (default: $XDG_STATE_HOME/d700bk/snapshots/\n"
    "                    LINE_ID-nn-TIME.kxb, ~/.local/state/... without it, -2, -3, ...\n"
    "                    before .kxb when taken); restoring that file undoes the restore.\n"
    "                    A snapshot never replaces a file: FILE must not exist (least of\n"
    "                    all be the file restored). A snapshot that cannot be made, or is\n"
    "                    stopped, ends the restore before anything is written\n"
    "  --no-snapshot     restore: take no snapshot\n"
    "  --dry-run         restore: read the processor and print what the restore would write,\n"
    "                    skip, delete and unprotect; nothing is written\n"
    "  --replace         store: replace the program that the slot holds\n"
    "  --program N       verify: read and compare program N (00 to 50) alone\n"
    "  --metrics FILE    report: also write FILE, the same in Prometheus's text format (for\n"
    "                    node_exporter's textfile collector)\n"
    "  --json            show, verify, diff, list, scan: as JSON (paths as the file system's "
    "bytes,\n"
    "                    program names and texts from the processor's Latin-1)\n"
    "  --fast            exchanges at line speed: the same commands, each sent as soon as the\n"
    "                    reply before it is in (also Fast=1 in section [EXCHANGE] of the\n"
    "                    settings file); without it, the window tool's own pauses\n"
    "  --quiet           only warnings and errors on standard error: no progress, no\n"
    "                    questions with their answers, no notices\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "  --                the end of the options: what follows is the command or an operand,\n"
    "                    even when it begins with - (a file named -x.kxb)\n"
    "\n"
    "Progress goes to standard error: a bar on a terminal; otherwise a line when a run begins,\n"
    "at each further tenth of it and at its end.\n"
    "A back-up (and a restore's snapshot, and verify's read) also says there which programs\n"
    "went between the list read and their download (they are not in the backup) and how many\n"
    "programs had to be read twice: a reply after which more characters come (line noise) is\n"
    "read again and taken only when both reads agree, else the back-up fails there.\n"
    "verify and diff compare the device information as a restore sends it (256 characters,\n"
    "padded with blanks); show and restore say when a file's is shorter than 256.\n"
    "Exit status: 0 done (verify, diff: the same); 1 the processor or the line failed, or\n"
    "the operation was not done (the reason is on standard error); 2 a usage error (also a\n"
    "malformed network port), a file that cannot be read or written (a snapshot too; for\n"
    "verify and diff, a file that is cut off), or standard output or standard error that could\n"
    "not be written (a full disk, a closed pipe); 3 verify, diff: they differ; 130 and 143\n"
    "stopped by SIGINT and SIGTERM (the exchange on the line ends, the processor is told\n"
    "goodbye, and the tool says where it stopped; a second SIGINT ends it at once, naming a\n"
    "protection a restore may leave lifted). When a run fails in more than one way, the\n"
    "status is that of the first.\n"
    "\n"
    "COM n leads to the device set by D700BK_COMn or by entry COMn of [COM_PORTS] in the\n"
    "settings file, else to the serial devices found (USB adapters first). Settings file:\n"
    "$XDG_CONFIG_HOME/d700bk.INI (default ~/.config/d700bk.INI), the window tool's; it is only\n"
    "read here.\n";

std::optional<Protected> ProtectedFrom(const std::string& text) {
  if (text == "ask") return Protected::Ask;
  if (text == "overwrite") return Protected::Overwrite;
  if (text == "skip") return Protected::Skip;
  if (text == "stop") return Protected::Stop;
  return std::nullopt;
}

}  // namespace

const char* UsageText() { return kUsageText; }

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

bool ParseIdList(const std::string& text, std::vector<int>& out) {
  std::set<int> ids;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma - start);
    const std::size_t dash = part.find('-');
    int from = 0, to = 0;
    if (dash == std::string::npos) {
      if (!ParseNumber(part, 1, 99, from)) return false;
      to = from;
    } else if (!ParseNumber(part.substr(0, dash), 1, 99, from) ||
               !ParseNumber(part.substr(dash + 1), 1, 99, to) || to < from) {
      return false;
    }
    for (int id = from; id <= to; ++id) ids.insert(id);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  out.assign(ids.begin(), ids.end());
  return true;
}

std::optional<std::string> ParseCommandLine(int argc, char** argv, Options& o) {
  // The first word that is no option is the command, the others its operands.
  auto operand = [&o](std::string word) {
    if (o.command.empty()) {
      o.command = std::move(word);
    } else {
      o.operands.push_back(std::move(word));
    }
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded) {
      operand(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg, value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
    }
    // An option that takes a value: from "--name=value" or from the next argument.
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    auto noValue = [&]() -> std::optional<std::string> {
      if (hasValue) return name + " takes no value";
      return std::nullopt;
    };

    if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--port") {
      if (!takeValue() || value.empty())
        return "--port needs a COM number (1-4), a device path or a network port";
      o.ports.push_back(value);
    } else if (name == "--id") {
      int id = 0;
      if (!takeValue() || !ParseNumber(value, 1, 99, id)) return "--id needs a number from 1 to 99";
      o.id = id;
    } else if (name == "--ids") {
      if (!takeValue() || !ParseIdList(value, o.ids)) {
        return "--ids needs IDs from 1 to 99, such as 1-20 or 1,5,12";
      }
    } else if (name == "--wait") {
      if (!takeValue() || !ParseNumber(value, 10, 10000, o.waitMs)) {
        return "--wait needs milliseconds from 10 to 10000";
      }
    } else if (name == "--all-ids") {
      if (auto e = noValue()) return e;
      o.allIds = true;
    } else if (name == "--delete-free") {
      if (auto e = noValue()) return e;
      o.deleteFree = true;
    } else if (name == "--protected") {
      if (!takeValue()) return "--protected needs ask, overwrite, skip or stop";
      const std::optional<Protected> p = ProtectedFrom(value);
      if (!p) return "--protected needs ask, overwrite, skip or stop, not \"" + value + "\"";
      o.protectedPrograms = *p;
    } else if (name == "--snapshot") {
      if (!takeValue() || value.empty()) return "--snapshot needs the file to write it into";
      o.snapshot = value;
    } else if (name == "--no-snapshot") {
      if (auto e = noValue()) return e;
      o.noSnapshot = true;
    } else if (name == "--dry-run") {
      if (auto e = noValue()) return e;
      o.dryRun = true;
    } else if (name == "--replace") {
      if (auto e = noValue()) return e;
      o.replace = true;
    } else if (name == "--program") {
      int program = 0;
      if (!takeValue() || !ParseNumber(value, 0, 50, program)) {
        return "--program needs a program number from 00 to 50";
      }
      o.program = program;
    } else if (name == "--metrics") {
      if (!takeValue() || value.empty()) return "--metrics needs the file to write them into";
      o.metrics = value;
    } else if (name == "--json") {
      if (auto e = noValue()) return e;
      o.json = true;
    } else if (name == "--fast") {
      if (auto e = noValue()) return e;
      o.fast = true;
    } else if (name == "--quiet") {
      if (auto e = noValue()) return e;
      o.quiet = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg + " (see --help)";
    } else {
      operand(arg);
    }
  }
  return std::nullopt;
}

}  // namespace cli
