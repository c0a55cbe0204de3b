// d700sim: serves the simulated processor on a pseudo-terminal in real time, paced at 19200 baud.
//
// With several IDs, several processors share the terminal as a rack of them shares one line: each
// hears every frame and answers its own. The log then holds one line per frame, the line of the
// processor it was for (or the first one's, for an ID that nobody has).
//
// The slave side is opened here too and kept open: a pty whose slave has no opener makes the
// master see EIO/hangup, so without it every close of the port by the tool would end the service.
// SIGINT and SIGTERM arrive through a signalfd so the loop can remove the link and leave cleanly.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/standard_streams.h"
#include "sim/backup_reader.h"
#include "sim/line.h"
#include "sim/model.h"
#include "sim/processor.h"

namespace {

// The ranges named here are enforced separately in ParseOptions, so a change to one needs the same
// change in the other.
constexpr const char* kHelp = R"(Usage: d700sim [options]

A simulated KXR-D700 processor on a pseudo-terminal, answering at 19200 baud.
It prints the terminal's path on start and logs every frame it receives.

Contents (default: about twenty demo programs, current program recalled from 09):
  --id N             the processor's ID, 1 to 99 (default 1); given again, one more
                     processor on the same line
  --ids N,N,...      several processors sharing the line, one per ID (1 to 99, each once);
                     the first holds the contents below, each further one a variation of
                     them of its own (other program data, programs gone and added, other
                     protection, current program, panel lock and device information)
  --empty            only the current program and the fixed program 01
  --full             all 51 slots hold a program
  --seed FILE.kxb    the programs, panel lock and device information of a backup file
  --new-to-free      a data write to program 000 stores a new program in the first free slot
                     (and recalls it) instead of replacing the current program

Line:
  --link PATH        also make PATH a symbolic link to the terminal (a stale link is
                     replaced, any other file is left alone and d700sim stops); removed on exit
  --latency MS       time from the end of a frame to the start of its reply (default 3)
  --slow CMD:MS      ... MS instead for the replies to CMD (what the command does is done
                     at once; only its answer is late)
  --baud N           pace the line at N baud instead of 19200 (the terminal ignores the
                     speed the tool sets; a faster line only shortens the transfers)
  --chunk SIZE:MS    replies arrive SIZE characters at a time with MS pauses in between
  --log FILE         write the frame log to FILE instead of standard error

Faults, for every processor on the line (command names as in the command table: hello,
pinfget, pdatset, rcallr, ...):
  --silent-from N    no answer from the Nth frame for this ID on (counting from 1)
  --silent-slot N    no answer to any command that names program N
  --cut CMD:K        replies to CMD stop after their first K characters
  --garbage TEXT     send TEXT before every reply
  --garbage-for CMD  ... only before replies to CMD
  --error CMD:SLOT:NUM  answer CMD with the error reply NUM; SLOT is a program
                     number or * for any
  --noise CMD:SLOT:AT[:N]  line noise: one character (~) inserted before character AT
                     (counting from 0) of the replies to CMD for program SLOT (* for any),
                     in the first N of them (default 1; 0 for every one)

  --help             this text

Ends on SIGINT or SIGTERM.
)";

// What the command line asks for, filled by ParseOptions and read by main. `contents` picks the
// starting model, and a `seed` file is then loaded over it. `faults` goes to every processor
// alike, while `baud` only sets the pace of the shared line.
struct Options {
  std::vector<int> ids;  // empty: ID 1
  enum { Demo, Empty, Full } contents = Demo;
  std::string seed;
  bool newToFree = false;
  std::string link;
  std::string logFile;
  int baud = sim::kLineBaud;
  sim::Faults faults;
};

// Takes `text` only if all of it is a decimal number within `low` to `high`; "12x" fails because
// strtol stops at the x. The empty text needs its own test, since strtol then stops at the
// terminating zero just as it does after a good number. errno catches values too large for a long.
// `out` is written on success only, so a default in it survives a refusal.
bool ParseInt(const std::string& text, int low, int high, int& out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

// Empty parts are kept: "1,,2" gives "1", "" and "2", and an empty text gives one empty part. The
// result therefore has at least one element, which lets ParseOptions use an empty list to mean
// that the value itself was missing.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Returns an error text, or nothing when the options are good.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& o, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves `i` past it, so the loop does not
    // read it again as an option. The argument is taken whatever it looks like, even if it begins
    // with "--".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a bad option behind --help still gives its error text
      // instead of the help.
      help = true;
    } else if (arg == "--empty") {
      o.contents = Options::Empty;
    } else if (arg == "--full") {
      o.contents = Options::Full;
    } else if (arg == "--new-to-free") {
      o.newToFree = true;
    } else if (arg == "--id" || arg == "--ids") {
      // Both spellings add to the same list, so "--id 3 --ids 4,5" gives 3, 4 and 5 in that order.
      // The order matters: the first ID gets the base contents in main.
      const auto parts = value(v) ? Split(v, ',') : std::vector<std::string>{};
      if (parts.empty() || (arg == "--id" && parts.size() != 1)) {
        return arg + " needs a number from 1 to 99";
      }
      for (const std::string& part : parts) {
        int id = 0;
        if (!ParseInt(part, 1, 99, id)) return arg + " needs numbers from 1 to 99";
        // Two processors with one ID would both answer its frames, over each other.
        if (std::find(o.ids.begin(), o.ids.end(), id) != o.ids.end()) {
          return "ID " + part + " is given twice";
        }
        o.ids.push_back(id);
      }
    } else if (arg == "--seed") {
      if (!value(o.seed)) return "--seed needs a file";
    } else if (arg == "--link") {
      if (!value(o.link)) return "--link needs a path";
    } else if (arg == "--log") {
      if (!value(o.logFile)) return "--log needs a file";
    } else if (arg == "--latency") {
      if (!value(v) || !ParseInt(v, 0, 600000, o.faults.latencyMs)) {
        return "--latency needs milliseconds";
      }
    } else if (arg == "--baud") {
      if (!value(v) || !ParseInt(v, 300, 100'000'000, o.baud)) {
        return "--baud needs a rate from 300";
      }
    } else if (arg == "--slow") {
      const auto parts = value(v) ? Split(v, ':') : std::vector<std::string>{};
      // The size test comes first because the later tests index into `parts`; the same order is
      // kept in the other options that split their value.
      if (parts.size() != 2 || parts[0].empty() ||
          !ParseInt(parts[1], 0, 600000, o.faults.slowMs)) {
        return "--slow needs CMD:MS";
      }
      o.faults.slowCommand = parts[0];
    } else if (arg == "--chunk") {
      const auto parts = value(v) ? Split(v, ':') : std::vector<std::string>{};
      int size = 0;
      if (parts.size() != 2 || !ParseInt(parts[0], 1, 2000, size) ||
          !ParseInt(parts[1], 0, 600000, o.faults.chunkGapMs)) {
        return "--chunk needs SIZE:MS";
      }
      o.faults.chunkSize = static_cast<std::size_t>(size);
    } else if (arg == "--silent-from") {
      if (!value(v) || !ParseInt(v, 1, 1 << 30, o.faults.silentFromFrame)) {
        return "--silent-from needs a frame number from 1";
      }
    } else if (arg == "--silent-slot") {
      if (!value(v) || !ParseInt(v, 0, 999, o.faults.silentSlot)) {
        return "--silent-slot needs a program number";
      }
    } else if (arg == "--cut") {
      const auto parts = value(v) ? Split(v, ':') : std::vector<std::string>{};
      int k = 0;
      if (parts.size() != 2 || parts[0].empty() || !ParseInt(parts[1], 0, 2000, k)) {
        return "--cut needs CMD:K";
      }
      o.faults.cutCommand = parts[0];
      o.faults.cutAfter = static_cast<std::size_t>(k);
    } else if (arg == "--garbage") {
      if (!value(o.faults.garbage)) return "--garbage needs a text";
    } else if (arg == "--garbage-for") {
      if (!value(o.faults.garbageCommand)) return "--garbage-for needs a command";
    } else if (arg == "--error") {
      const auto parts = value(v) ? Split(v, ':') : std::vector<std::string>{};
      if (parts.size() != 3 || parts[0].empty() ||
          !ParseInt(parts[2], 1, 99, o.faults.errorNumber)) {
        return "--error needs CMD:SLOT:NUM (NUM from 1 to 99)";
      }
      o.faults.errorCommand = parts[0];
      // -1 lies outside the 0 to 999 that a number may have here, so it can stand for any program.
      if (parts[1] == "*") {
        o.faults.errorSlot = -1;
      } else if (!ParseInt(parts[1], 0, 999, o.faults.errorSlot)) {
        return "--error needs a program number or * as SLOT";
      }
    } else if (arg == "--noise") {
      const auto parts = value(v) ? Split(v, ':') : std::vector<std::string>{};
      int at = 0;
      // The fourth part is parsed only when it is there; otherwise `noiseTimes` keeps the value it
      // had. "pinfget:12:40:3" asks for a character before position 40 in the first 3 replies to
      // pinfget for program 12.
      if ((parts.size() != 3 && parts.size() != 4) || parts[0].empty() ||
          !ParseInt(parts[2], 0, 100000, at) ||
          (parts.size() == 4 && !ParseInt(parts[3], 0, 1 << 30, o.faults.noiseTimes))) {
        return "--noise needs CMD:SLOT:AT or CMD:SLOT:AT:N";
      }
      o.faults.noiseCommand = parts[0];
      o.faults.noiseAt = static_cast<std::size_t>(at);
      if (parts[1] == "*") {
        o.faults.noiseSlot = -1;
      } else if (!ParseInt(parts[1], 0, 999, o.faults.noiseSlot)) {
        return "--noise needs a program number or * as SLOT";
      }
    } else {
      return "unknown option " + arg + " (see --help)";
    }
  }
  if (o.ids.empty()) o.ids.push_back(1);
  return std::nullopt;
}

// The ID a frame is addressed to, -1 when it names none.
int FrameId(const std::string& frame) {
  // The ID is the two digits after the frame's first character, which is not checked: "(07" gives
  // 7. Fewer than three characters, or anything but digits in those two places, gives -1, which
  // matches no processor.
  if (frame.size() < 3 || frame[1] < '0' || frame[1] > '9' || frame[2] < '0' || frame[2] > '9') {
    return -1;
  }
  return (frame[1] - '0') * 10 + (frame[2] - '0');
}

// Microseconds since `start` on the steady clock, so a change of the system's time cannot disturb
// the pacing. The values passed to the line must all be counted from the same `start`.
std::int64_t NowUs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Makes `link` point at `target`; a symbolic link already there is replaced, anything else kept.
bool MakeLink(const std::string& link, const std::string& target) {
  struct stat st {};
  // lstat looks at the link itself. stat would follow it, and would report a link whose terminal
  // is gone as missing, after which symlink would fail because the name is taken.
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "d700sim: %s exists and is not a symbolic link; left alone\n",
                   link.c_str());
      return false;
    }
    if (unlink(link.c_str()) != 0) {
      std::fprintf(stderr, "d700sim: cannot replace %s: %s\n", link.c_str(), std::strerror(errno));
      return false;
    }
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    std::fprintf(stderr, "d700sim: cannot create %s: %s\n", link.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Removes `link` only while it still points at our terminal: someone may have replaced it.
void RemoveLink(const std::string& link, const std::string& target) {
  char buffer[4096];
  // readlink writes no terminating zero, so one byte of the buffer is held back for it. It fails
  // when the path is gone or is no longer a symbolic link, and then there is nothing of ours to
  // remove.
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n < 0) return;
  buffer[n] = '\0';
  if (target == buffer) unlink(link.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream must not become the simulated line, nor
  // its banner be written into the log file.
  if (!serial::FillClosedStandardStreams()) return 2;
  Options options;
  bool help = false;
  if (auto error = ParseOptions(argc, argv, options, help)) {
    std::fprintf(stderr, "d700sim: %s\n", error->c_str());
    return 2;
  }
  if (help) {
    std::fputs(kHelp, stdout);
    return 0;
  }

  // ParseOptions has put at least one ID in the list, so ids[0] exists. Loading a seed file
  // afterwards replaces the contents but keeps this ID.
  sim::Model base = options.contents == Options::Empty  ? sim::EmptyModel(options.ids[0])
                    : options.contents == Options::Full ? sim::FullModel(options.ids[0])
                                                        : sim::DemoModel(options.ids[0]);
  if (!options.seed.empty()) {
    std::string error;
    if (!sim::LoadBackupFile(options.seed, base, error)) {
      std::fprintf(stderr, "d700sim: %s\n", error.c_str());
      return 1;
    }
  }
  std::vector<std::unique_ptr<sim::Processor>> processors;
  // The log sinks below pair processors[k] with ids[k], so the processors must stay in the order
  // of the ID list.
  for (sim::Model& model : sim::RackModels(base, options.ids)) {
    processors.push_back(std::make_unique<sim::Processor>(std::move(model), options.faults));
    if (options.newToFree) processors.back()->SetNewProgramMode(sim::NewProgramMode::FirstFreeSlot);
  }

  std::ofstream logFile;
  if (!options.logFile.empty()) {
    // Opened for appending, so the log of an earlier run is kept.
    logFile.open(options.logFile, std::ios::app);
    if (!logFile) {
      std::fprintf(stderr, "d700sim: cannot write %s\n", options.logFile.c_str());
      return 1;
    }
  }
  std::ostream& log = options.logFile.empty() ? std::cerr : logFile;
  const std::vector<int> ids = options.ids;
  for (std::size_t k = 0; k < processors.size(); ++k) {
    // Every processor reads every frame; the one it was for logs it, and the first one logs the
    // frames that were for nobody on the line.
    processors[k]->SetLogSink([&log, ids, k](const sim::FrameRecord& r) {
      // With IDs 5 and 7 on the line, a frame for 07 is logged by the second processor. One for
      // 09, or one without a readable ID, is logged by the first, so no frame is logged twice.
      // std::endl flushes, so the log can be followed while the simulator runs.
      const int id = FrameId(r.frame);
      const bool nobodys = std::find(ids.begin(), ids.end(), id) == ids.end();
      if (id == ids[k] || (nobodys && k == 0)) log << r.line << std::endl;
    });
  }

  // Non-blocking, so that a full or empty terminal cannot hold up the loop, which also has to
  // watch for signals and keep time. The slave cannot be opened until grantpt and unlockpt have
  // succeeded.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::fprintf(stderr, "d700sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string slavePath = ptsname(master);
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (slave < 0 || tcgetattr(slave, &tio) != 0) {
    std::fprintf(stderr, "d700sim: cannot open %s: %s\n", slavePath.c_str(), std::strerror(errno));
    return 1;
  }
  // A fresh slave echoes, edits lines and maps CR/LF; the tool may not switch all of that off.
  cfmakeraw(&tio);
  // CLOCAL makes the terminal ignore modem control lines and CREAD lets it receive. The speed set
  // below is only what the terminal reports; the real pace comes from sim::Line and
  // `options.baud`.
  tio.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  tcsetattr(slave, TCSANOW, &tio);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The signals must be blocked for the signalfd to receive them. Unblocked, their default action
  // would end the process at once and leave the link behind.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  // If the reader of a piped log or standard output goes away, writing to it then fails with an
  // error instead of ending the simulator.
  signal(SIGPIPE, SIG_IGN);

  // Made only once the terminal is in raw mode, so whoever opens it through the link finds it
  // ready.
  if (!options.link.empty() && !MakeLink(options.link, slavePath)) return 1;
  std::string idList;
  for (int id : ids) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%02d", idList.empty() ? "" : ", ", id);
    idList += text;
  }
  std::printf("d700sim: ID%s %s on %s%s%s\n", ids.size() > 1 ? "s" : "", idList.c_str(),
              slavePath.c_str(), options.link.empty() ? "" : " linked as ", options.link.c_str());
  // Standard output is fully buffered when it is a pipe; without the flush, a script waiting for
  // the terminal's path would not see it.
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  // Plain pointers into `processors`, which keeps ownership and must outlive `line`.
  std::vector<sim::Processor*> onTheLine;
  for (const auto& p : processors) onTheLine.push_back(p.get());
  sim::Line line(onTheLine, options.baud);
  std::string outgoing;  // reply characters due but not yet taken by the terminal
  bool running = true;
  // Each pass collects the reply characters that are due, sleeps until the next event, input or
  // signal, then passes received bytes to the line and writes what the terminal will take.
  while (running) {
    const std::int64_t now = NowUs(start);
    outgoing += line.Read(1 << 16, now);
    int timeoutMs = -1;
    if (auto next = line.NextEventUs()) {
      // Rounded up to whole milliseconds: an event 2300 us away gives 3 ms. Rounding down would
      // wake the loop too early and have it spin with a timeout of 0 until the event is due. An
      // event already past gives 0. With no event at all the timeout stays -1 and poll waits
      // without limit.
      timeoutMs = static_cast<int>(std::max<std::int64_t>(0, (*next - now + 999) / 1000));
    }
    // POLLOUT is asked for only while characters are waiting. An idle terminal is nearly always
    // writable, so asking each time would make poll return at once and keep the processor busy.
    pollfd fds[2] = {{master, static_cast<short>(POLLIN | (outgoing.empty() ? 0 : POLLOUT)), 0},
                     {signalFd, POLLIN, 0}};
    // Waiting characters are tried again after 50 ms at the latest: no limit becomes 50, and a
    // timeout of 20 stays 20.
    if (!outgoing.empty()) timeoutMs = timeoutMs < 0 ? 50 : std::min(timeoutMs, 50);
    const int ready = poll(fds, 2, timeoutMs);
    // An interrupted poll is no reason to stop. `revents` is still zero from the initialiser then,
    // so both checks below are passed over.
    if (ready < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      // Either signal ends the loop in the same way, so which one it was does not matter. Reading
      // it needs no loop, as one is enough to stop.
      if (read(signalFd, &info, sizeof info) > 0) running = false;
    }
    if (fds[0].revents & POLLIN) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      // The time is taken anew because poll may have slept since `now`; the old value would date
      // the bytes before their arrival.
      if (n > 0) line.Send(std::string_view(buffer, static_cast<std::size_t>(n)), NowUs(start));
    }
    // Tried whatever poll reported, which the non-blocking master allows. Only the part the
    // terminal accepted is erased; after a short or failed write the rest stays in order for the
    // next pass.
    if (!outgoing.empty()) {
      const ssize_t n = write(master, outgoing.data(), outgoing.size());
      if (n > 0) outgoing.erase(0, static_cast<std::size_t>(n));
    }
  }

  // Done while the terminal is still open, because its path could be given to another terminal
  // once it is closed, and the comparison in RemoveLink would then prove nothing.
  if (!options.link.empty()) RemoveLink(options.link, slavePath);
  close(slave);
  close(master);
  std::printf("d700sim: stopped\n");
  return 0;
}
