// Whole runs of the built d700bk-cli against d700sim processes in real time:
//  - BM_AllIdsOverThreeLines: three lines with three processors each (paced at three speeds, so
//    one line is the slowest), backed up with backup --all-ids over the three lines at once
//    (mode 0), one line after the other (mode 1), and the slowest line alone (mode 2). Goal: mode 0
//    within 1.1 times mode 2.
//  - BM_BackupOverTheNetwork: one processor backed up over its pseudo-terminal directly (via 0)
//    and over rfc2217:// through ser2net on 127.0.0.1 (via 1), at the line speed given. Goal: via 1
//    within 1.02 times via 0.
// Real time is what counts here; each run is a few seconds, so one iteration each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"

namespace {

using clitest::Result;
using clitest::RunCli;
using clitest::Ser2net;
using clitest::Simulator;
using clitest::TempDir;

const char* const kLineBauds[] = {"921600", "460800", "230400"};  // the last is the slowest

// Whether the d700bk-cli run ended with status 0; what it said is reported when not.
bool Succeeded(benchmark::State& state, const Result& r) {
  if (r.status == 0) return true;
  state.SkipWithError(("d700bk-cli failed: " + r.err.substr(0, 400)).c_str());
  return false;
}

void BM_AllIdsOverThreeLines(benchmark::State& state) {
  TempDir dir;
  std::vector<std::unique_ptr<Simulator>> lines;
  std::vector<std::string> ports;
  for (int i = 0; i < 3; ++i) {
    const std::string link = dir / ("line" + std::to_string(i));
    lines.push_back(std::make_unique<Simulator>(
        link, dir / ("line" + std::to_string(i) + ".log"),
        std::vector<std::string>{"--ids", "1,2,3", "--baud", kLineBauds[i]}));
    if (!lines.back()->Ready()) {
      state.SkipWithError("d700sim did not come up");
      return;
    }
    ports.push_back(link);
  }
  const std::string folder = dir / "night";
  std::filesystem::create_directory(folder);
  auto backUp = [&](const std::vector<std::string>& on) {
    std::vector<std::string> args = {"backup", "--all-ids", folder, "--ids", "1-3", "--fast"};
    for (const std::string& port : on) args.insert(args.end(), {"--port", port});
    return RunCli(args, dir / "config", std::chrono::seconds(300));
  };
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        if (!Succeeded(state, backUp(ports))) return;
        break;
      case 1:
        for (const std::string& port : ports) {
          if (!Succeeded(state, backUp({port}))) return;
        }
        break;
      default:
        if (!Succeeded(state, backUp({ports.back()}))) return;
        break;
    }
  }
}
BENCHMARK(BM_AllIdsOverThreeLines)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_BackupOverTheNetwork(benchmark::State& state) {
  TempDir dir;
  const std::string link = dir / "line";
  const std::string baud = std::to_string(state.range(1));
  Simulator processor(link, dir / "line.log", {"--id", "1", "--baud", baud});
  if (!processor.Ready()) {
    state.SkipWithError("d700sim did not come up");
    return;
  }
  Ser2net server(dir.path, link);
  if (!server.Ready()) {
    state.SkipWithError("ser2net did not come up");
    return;
  }
  const std::string port = state.range(0) == 0 ? link : server.Rfc2217();
  for (auto _ : state) {
    if (!Succeeded(state, RunCli({"backup", dir / "a.kxb", "--port", port, "--id", "1", "--fast"},
                                 dir / "config", std::chrono::seconds(300)))) {
      return;
    }
  }
}
BENCHMARK(BM_BackupOverTheNetwork)
    ->ArgNames({"via", "baud"})
    ->Args({0, 19200})
    ->Args({1, 19200})
    ->Args({0, 460800})
    ->Args({1, 460800})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
