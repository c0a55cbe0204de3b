// Connect plus the full program-list read, through the real main dialog and Connect dialog,
// against the in-process simulated processor in virtual time at 19200 baud.
//
// Counters per run: virtual_ms, the virtual time from OK in the Connect dialog until the list
// read has ended; line_ms, the pure line time of every character exchanged (frames and replies,
// 10 bits a character); ratio = virtual_ms / line_ms, what the 60 ms step ticks and the 50 ms
// receive ticks add to the line. The wall time Google Benchmark reports is only what the
// simulation costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "bench/bench_desk.h"
#include "bench/line_time.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"

namespace {

// false when the read did not end connected with 51 lines.
bool ConnectAndRead(benchmark::State& state, const std::string& folder) {
  bench::Desk desk(state, folder, sim::DemoModel(1));
  testing_support::TestHost& host = desk.host;
  app::CBackupDlg& main = desk.main;

  int64_t okAt = 0;
  host.OnDialog(174, [&](win::CDialog& d) {
    okAt = host.NowMs();
    d.Item(win::IDOK).UserClick();
  });
  main.Item(app::idc::Connect).UserClick();
  desk.RunUntilIdle();
  const int64_t endAt = host.NowMs();
  const bool ok =
      desk.process.CurrentDeviceId == 1 && main.Item(app::idc::DeviceList).GetCount() == 51;

  std::size_t characters = desk.device.written().size();
  for (const sim::FrameRecord& r : desk.processor.log()) characters += r.reply.size();
  bench::ReportLineTime(state, static_cast<double>(endAt - okAt), characters);
  return ok;
}

void BM_ConnectAndReadList(benchmark::State& state) {
  bench::InTemporaryFolder(state, "the connect or the read failed", [&](const std::string& folder) {
    return ConnectAndRead(state, folder);
  });
}
BENCHMARK(BM_ConnectAndReadList)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
