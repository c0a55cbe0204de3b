// pdatget exchanges against the in-process simulated processor, in virtual time at 19200 baud.
//
// Counters per run: virtual_ms, the virtual time from the first SendCommand until the last reply
// is complete in the engine; line_ms, the pure line time of every character exchanged (frames and
// replies, 10 bits a character); ratio = virtual_ms / line_ms. The wall time Google Benchmark
// reports is only what the simulation costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/line_time.h"
#include "link/engine.h"
#include "platform/win/dialog.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/link_window.h"
#include "support/test_host.h"

namespace {

constexpr int kDeviceId = 7;

using MainWindow = testing_support::LinkWindow<sim::SimDevice>;

// Runs `count` pdatget exchanges back to back, from program 00 on; returns false on a failed one.
bool Exchanges(benchmark::State& state, int count) {
  testing_support::TestHost host;
  sim::Processor processor(sim::FullModel(kDeviceId));
  MainWindow main(
      host, [](int n) { return "/dev/sim" + std::to_string(n); }, kDeviceId, processor,
      [&host] { return host.NowMs(); });
  host.Open(main);
  if (!main.engine.OpenLink("1")) return false;

  const int64_t start = host.NowMs();
  std::size_t characters = 0;
  for (int p = 0; p < count; ++p) {
    const std::size_t writtenBefore = main.device.written().size();
    main.engine.SendCommand(devlink::cmd::pdatget, devlink::ProgramArgs(p));
    host.RunUntil([&] { return !main.engine.Exchanging(); });
    const devlink::Exchange ended = main.engine.LastExchange();
    if (!ended.Good()) return false;
    characters += main.device.written().size() - writtenBefore;
    characters += ended.reply.size();
  }
  bench::ReportLineTime(state, static_cast<double>(host.NowMs() - start), characters);
  host.Close(main);
  return true;
}

void BM_PdatgetOne(benchmark::State& state) {
  for (auto _ : state) {
    if (!Exchanges(state, 1)) state.SkipWithError("the exchange failed");
  }
}
BENCHMARK(BM_PdatgetOne)->Unit(benchmark::kMicrosecond);

void BM_Pdatget51InARow(benchmark::State& state) {
  for (auto _ : state) {
    if (!Exchanges(state, 51)) state.SkipWithError("an exchange failed");
  }
}
BENCHMARK(BM_Pdatget51InARow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
