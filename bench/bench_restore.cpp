// "<< Restore (all)" of 51 programs, through the real main dialog, from a backup file opened with
// File-Open into the in-process simulated processor, in virtual time at 19200 baud. Every slot is
// in use on both sides and nothing is protected, so the run asks nothing: it is the line and the
// ticks alone.
//
// Counters per run: virtual_ms, the virtual time from OK on the notice until "Restoring
// Completed." appears; line_ms, the pure line time of every character of every frame written and
// every reply (10 bits a character); ratio = virtual_ms / line_ms; ideal_ms, what the chain's own
// ticks allow at best, from the exchanges the processor logged: every exchange is seen by its step
// at the first 60 ms tick of the step's wait timer after the first 50 ms receive tick at or after
// its reply is complete on the line (both timers start at the send), and each send of the program
// step (timer 62: the data write of a program, the recall lock of 01, the device information after
// the last) waits one 60 ms tick before it; ideal_ratio = virtual_ms / ideal_ms. The wall time
// Google Benchmark reports is only what the simulation costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "bench/bench_desk.h"
#include "bench/line_time.h"
#include "ops/restore.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"
#include "tests/ops/restore_fixture.h"

namespace {

constexpr int kPrograms = 51;

// The processor: every slot in use, none protected.
sim::Model Processor() {
  sim::Model m = sim::FullModel(1);
  for (int i = 2; i <= sim::kLastSlot; ++i) m.slots[i].overwriteAllowed = 0xff;
  m.slots[0] = m.slots[9];
  return m;
}

// The PC side: other programs in every slot, none protected, the current program from slot 10.
sim::Model PcSide() {
  sim::Model m = Processor();
  for (int i = 2; i <= sim::kLastSlot; ++i) {
    m.slots[i] = sim::MakeProgram(i + 100, "Restored " + std::to_string(i), "From the file.");
    m.slots[i].number = static_cast<std::uint8_t>(i);
  }
  m.slots[0] = m.slots[10];
  return m;
}

// The best the chain allows for the exchanges `log` holds: each one seen by its step as early as
// the ticks let it, plus the program step's tick before each send it makes. A program step sends
// the first exchange of the run and each one that follows a re-read (pinfget).
double IdealMs(const std::vector<sim::FrameRecord>& log, int latencyMs) {
  double ms = 0;
  bool afterReRead = true;
  for (const sim::FrameRecord& r : log) {
    if (afterReRead) ms += bench::kStepTickMs;
    ms += bench::SeenByStepMs(bench::ExchangeLineMs(r.frame.size(), r.reply.size(), latencyMs));
    afterReRead = r.command == "pinfget";
  }
  return ms;
}

// false when the run did not write all 51 programs, end with its message and leave the processor
// holding the PC side.
bool RestoreAll(benchmark::State& state, const std::string& folder) {
  bench::Desk desk(state, folder, Processor());
  testing_support::TestHost& host = desk.host;
  sim::Processor& processor = desk.processor;
  app::CBackupDlg& main = desk.main;
  const sim::Model pc = PcSide();
  const std::string file = folder + "/pc.kxb";
  std::ofstream(file, std::ios::binary) << testing_support::BackupOf(pc);
  host.OnFileDialog(file);
  main.Item(app::idc::FileOpen).UserClick();
  const bool connected = desk.Connect();
  ::unlink(file.c_str());
  if (!connected || !main.Item(app::idc::RestoreAll).IsWindowEnabled()) {
    return false;
  }
  processor.ClearLog();
  const std::size_t writtenBefore = desk.device.written().size();

  host.OnMessage(ops::kRestoreNotice, win::IDOK);
  host.OnMessage(ops::kRestoringCompleted, win::IDOK);
  const std::size_t messagesBefore = host.Messages().size();
  main.Item(app::idc::RestoreAll).UserClick();
  desk.RunUntilIdle();
  const bool completed = host.ScriptDone() && host.Messages().size() == messagesBefore + 2 &&
                         host.LastMessage().text == ops::kRestoringCompleted;
  const int64_t okAt = host.Messages()[messagesBefore].shownAtMs;
  const int64_t endAt = host.LastMessage().shownAtMs;

  std::size_t characters = desk.device.written().size() - writtenBefore;
  for (const sim::FrameRecord& r : processor.log()) characters += r.reply.size();
  const double virtualMs = static_cast<double>(endAt - okAt);
  bench::ReportLineTime(state, virtualMs, characters);
  const double idealMs = IdealMs(processor.log(), processor.faults().latencyMs);
  // The ideal is that of the tool's own ticks; the fast pace has none to compare with.
  if (!bench::Fast(state)) {
    state.counters["ideal_ms"] = idealMs;
    state.counters["ideal_ratio"] = virtualMs / idealMs;
  }

  // 51 programs (data write or recall lock, then the re-read) and the four exchanges of the tail.
  bool same = processor.log().size() == 2 * kPrograms + 4;
  for (int i = 0; i <= sim::kLastSlot; ++i) {
    if (i != 1)
      same = same && testing_support::SameProgram(processor.model().slots[i], pc.slots[i]);
  }
  return completed && same;
}

void BM_RestoreAll51Programs(benchmark::State& state) {
  bench::InTemporaryFolder(state, "the restore did not write 51 programs",
                           [&](const std::string& folder) { return RestoreAll(state, folder); });
}
BENCHMARK(BM_RestoreAll51Programs)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
