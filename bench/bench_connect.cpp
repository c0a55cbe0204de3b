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
#include "bench/bench_folder.h"
#include "bench/line_time.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"

namespace {

// false when the read did not end connected with 51 lines.
bool ConnectAndRead(benchmark::State& state, const std::string& folder) {
  testing_support::TestHost host;
  sim::Processor processor(sim::DemoModel(1));
  sim::SimDevice device(processor, [&host] { return host.NowMs(); });
  app::ProcessState process;
  process.profilePath = folder + "/d700bk.INI";
  app::CBackupDlg main(host, process,
                       {device,
                        [](int n) { return "/dev/sim" + std::to_string(n); },
                        [folder] { return folder; },
                        {}});
  host.Open(main);
  bench::SetPace(state, host, main.engine);

  int64_t okAt = 0;
  host.OnDialog(174, [&](win::CDialog& d) {
    okAt = host.NowMs();
    d.Item(win::IDOK).UserClick();
  });
  main.Item(app::idc::Connect).UserClick();
  host.RunUntil([&] { return host.Timers().empty() && !main.guard.Busy(); });
  const int64_t endAt = host.NowMs();
  const bool ok = process.CurrentDeviceId == 1 && main.Item(app::idc::DeviceList).GetCount() == 51;

  std::size_t characters = device.written().size();
  for (const sim::FrameRecord& r : processor.log()) characters += r.reply.size();
  bench::ReportLineTime(state, static_cast<double>(endAt - okAt), characters);
  host.Close(main);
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
