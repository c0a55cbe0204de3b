// "Back up (all) >>" of 51 programs, through the real main dialog, against the in-process
// simulated processor with every slot in use, in virtual time at 19200 baud.
//
// Counters per run: virtual_ms, the virtual time from OK on the notice until the save dialog
// appears (the last program stored); line_ms, the pure line time of the 51 exchanges (a 7-character
// frame out and a 1030-character reply back, 10 bits a character); ratio = virtual_ms / line_ms;
// ideal_ms, what the chain's own ticks allow at best: per program the 60 ms tick of timer 61 that
// sends, then the reply on the line (frame, the processor's latency, reply), seen by the first
// 50 ms receive tick after it is complete, and that seen by the first 60 ms tick of timer 111
// after that (both timers start when the frame is written); ideal_ratio = virtual_ms / ideal_ms.
// The wall time Google Benchmark reports is only what the simulation costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "bench/bench_desk.h"
#include "bench/line_time.h"
#include "ops/download.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"

namespace {

constexpr int kPrograms = 51;
constexpr std::size_t kFrameLength = 7;     // "(01Q" and three digits
constexpr std::size_t kReplyLength = 1030;  // "(01Q", three digits, 1019 in four digits, data
constexpr double kStepMs = 60.0;
constexpr double kReceiveTickMs = 50.0;

double RoundUp(double ms, double period) { return std::ceil(ms / period) * period; }

// The best a program can take: the send tick, the reply on the line, the receive tick that sees it
// complete, the wait tick that sees the exchange over.
double IdealPerProgramMs(int latencyMs) {
  const double onTheLine =
      static_cast<double>(kFrameLength + kReplyLength) * bench::kCharacterMs + latencyMs;
  return kStepMs + RoundUp(RoundUp(onTheLine, kReceiveTickMs), kStepMs);
}

// false when the run did not download all 51 programs and offer the save dialog.
bool BackUpAll(benchmark::State& state, const std::string& folder) {
  bench::Desk desk(state, folder, sim::FullModel(1));
  testing_support::TestHost& host = desk.host;
  sim::Processor& processor = desk.processor;
  app::CBackupDlg& main = desk.main;
  if (!desk.Connect()) return false;
  processor.ClearLog();

  int64_t okAt = 0;
  int64_t saveAt = -1;
  host.OnMessage(ops::kBackUpAllNotice, win::IDOK);
  host.OnFileDialogCancel();
  main.Item(app::idc::BackUpAll).UserClick();
  okAt = host.Messages().back().shownAtMs;
  desk.RunUntilIdle();
  if (host.FileDialogs().size() == 1) saveAt = host.FileDialogs()[0].atMs;

  std::size_t characters = 0;
  for (const sim::FrameRecord& r : processor.log()) characters += r.frame.size() + r.reply.size();
  const double virtualMs = static_cast<double>(saveAt - okAt);
  bench::ReportLineTime(state, virtualMs, characters);
  const double idealMs = kPrograms * IdealPerProgramMs(processor.faults().latencyMs);
  // The ideal is that of the tool's own ticks; the fast pace has none to compare with.
  if (!bench::Fast(state)) {
    state.counters["ideal_ms"] = idealMs;
    state.counters["ideal_ratio"] = virtualMs / idealMs;
  }
  return saveAt >= 0 && processor.log().size() == kPrograms &&
         characters == kPrograms * (kFrameLength + kReplyLength);
}

void BM_BackUpAll51Programs(benchmark::State& state) {
  bench::InTemporaryFolder(state, "the back-up did not download 51 programs",
                           [&](const std::string& folder) { return BackUpAll(state, folder); });
}
BENCHMARK(BM_BackUpAll51Programs)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
