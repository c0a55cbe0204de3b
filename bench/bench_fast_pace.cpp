// A fast back-up (d700bk-cli backup --fast) against d700sim over a pseudo-terminal, in real time,
// measured against an ideal client on the same paced line: one that writes each frame the moment
// the reply before it is complete and does nothing else.
//
// The tool backs up a processor with every slot in use; the simulator's log then holds every frame
// it sent, in order. The ideal client sends exactly those frames (built again from the log's
// command names and slots) on a fresh simulator: it writes a frame, waits in poll() until the
// reply has the command's reply length (or is an error reply), and writes the next at once.
// Both spans are taken from the simulators' own logs, from the first frame's arrival to the last
// one's, so the reply to the last frame and the process start count for neither.
//
// Counters: tool_ms and ideal_ms, those two spans; ratio = tool_ms / ideal_ms (goal: at most
// 1.005); frames, how many each sent; cli_ms, the tool's whole run from start to exit, for a
// person waiting at the terminal. One iteration: each run is half a minute of line time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "link/command_set.h"
#include "tests/cli/cli_support.h"

namespace {

using clitest::RunCli;
using clitest::Simulator;
using clitest::TempDir;

constexpr int kDeviceId = 1;

// One frame of the simulator's log: when its last character arrived, and what it was.
struct LoggedFrame {
  double atMs = 0;
  int command = -1;
  int slot = -1;
};

// The index of the command named `name` ("pdatget"), -1 for none.
int CommandNamed(const devlink::CommandTable& table, const std::string& name) {
  for (int i = 0; i < devlink::kCommandCount; ++i) {
    const std::string entry = table[i].name;
    if (entry.substr(0, entry.find('.')) == name) return i;
  }
  return -1;
}

// The frames of a d700sim log: "<ms> < <frame, padded to 40 columns> <command> [<slot>]  > ...".
// Nothing when a line does not read so.
std::optional<std::vector<LoggedFrame>> ReadLog(const std::string& path,
                                                const devlink::CommandTable& table) {
  std::vector<LoggedFrame> frames;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 41) return std::nullopt;
    LoggedFrame f;
    f.atMs = std::strtod(line.c_str(), nullptr);
    std::istringstream rest(line.substr(41));
    std::string name, slot;
    rest >> name >> slot;
    f.command = CommandNamed(table, name);
    if (f.command < 0) return std::nullopt;
    if (slot.size() == 2 && std::isdigit(static_cast<unsigned char>(slot[0])) != 0) {
      f.slot = std::atoi(slot.c_str());
    }
    frames.push_back(f);
  }
  return frames;
}

double SpanMs(const std::vector<LoggedFrame>& frames) {
  return frames.empty() ? 0.0 : frames.back().atMs - frames.front().atMs;
}

// Whether `reply` is complete for `command`: its reply length, or a whole error reply.
bool Complete(const devlink::CommandTable& table, int command, const std::string& reply) {
  if (reply.size() >= static_cast<std::size_t>(table[command].replyLength)) return true;
  return reply.size() >= 6 && reply[3] == 'e';
}

// The ideal client: `frames` on the line at `path`, each written the moment the reply before it is
// complete. False when the line would not open or a reply did not come within 10 s.
bool SendAsTheIdealClient(const std::string& path, const devlink::CommandTable& table,
                          const std::vector<LoggedFrame>& frames) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios raw{};
  ::tcgetattr(fd, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(fd, TCSANOW, &raw);
  ::tcflush(fd, TCIOFLUSH);
  bool ok = true;
  for (const LoggedFrame& f : frames) {
    const devlink::CommandArgs args =
        f.slot >= 0 ? devlink::ProgramArgs(f.slot) : devlink::CommandArgs{};
    const std::string frame = devlink::BuildFrame(table, f.command, kDeviceId, args);
    if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
      ok = false;
      break;
    }
    std::string reply;
    while (ok && !Complete(table, f.command, reply)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) {
        ok = false;
        break;
      }
      char buffer[2048];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) reply.append(buffer, static_cast<std::size_t>(n));
    }
    if (!ok) break;
  }
  ::close(fd);
  return ok;
}

void BM_FastBackUpAgainstTheIdealClient(benchmark::State& state) {
  devlink::CommandTable table{};
  devlink::BuildCommandTable(table);
  for (auto _ : state) {
    TempDir dir;
    std::vector<LoggedFrame> toolFrames;
    double cliMs = 0;
    {
      Simulator processor(dir / "line", dir / "tool.log", {"--id", "1", "--full"});
      if (!processor.Ready()) return state.SkipWithError("d700sim did not come up");
      const auto start = std::chrono::steady_clock::now();
      const clitest::Result r =
          RunCli({"backup", dir / "a.kxb", "--port", dir / "line", "--id", "1", "--fast"},
                 dir / "config", std::chrono::seconds(300));
      cliMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
      if (r.status != 0) {
        return state.SkipWithError(("d700bk-cli failed: " + r.err.substr(0, 400)).c_str());
      }
    }
    std::optional<std::vector<LoggedFrame>> logged = ReadLog(dir / "tool.log", table);
    if (!logged || logged->size() < 2) return state.SkipWithError("the tool's log reads wrong");
    toolFrames = std::move(*logged);

    Simulator ideal(dir / "ideal", dir / "ideal.log", {"--id", "1", "--full"});
    if (!ideal.Ready()) return state.SkipWithError("d700sim did not come up");
    if (!SendAsTheIdealClient(dir / "ideal", table, toolFrames)) {
      return state.SkipWithError("the ideal client got no reply");
    }
    // The simulator logs a frame once it has answered it; the last reply is in, so is its line.
    std::optional<std::vector<LoggedFrame>> idealFrames = ReadLog(dir / "ideal.log", table);
    if (!idealFrames || idealFrames->size() != toolFrames.size()) {
      return state.SkipWithError("the ideal client's log differs from the tool's");
    }
    const double toolMs = SpanMs(toolFrames);
    const double idealMs = SpanMs(*idealFrames);
    state.counters["tool_ms"] = toolMs;
    state.counters["ideal_ms"] = idealMs;
    state.counters["ratio"] = toolMs / idealMs;
    state.counters["frames"] = static_cast<double>(toolFrames.size());
    state.counters["cli_ms"] = cliMs;
  }
}
BENCHMARK(BM_FastBackUpAgainstTheIdealClient)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
