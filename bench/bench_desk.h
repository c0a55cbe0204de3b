// What the benchmarks of whole runs share: a temporary folder for the settings file and the files
// a run writes (removed with everything in it afterwards), the pace argument, and the desk itself,
// a simulated processor with the main dialog on a line to it.
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "app/backup_dlg.h"
#include "link/engine.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"

namespace bench {

// The benchmarks of whole runs take one argument, "fast": 0 at the tool's own pace, 1 with the
// exchanges at line speed (the host then lets timers tick every millisecond, as Qt's does).
inline bool Fast(const benchmark::State& state) { return state.range(0) == 1; }
inline void SetPace(const benchmark::State& state, testing_support::TestHost& host,
                    devlink::Engine& engine) {
  if (!Fast(state)) return;
  host.SetMinimumTimerPeriodMs(1);
  engine.SetTiming(devlink::kFastTiming);
}

// Runs `run(folder)` once per iteration; `failure` is reported when it returns false.
template <class Run>
void InTemporaryFolder(benchmark::State& state, const char* failure, Run run) {
  std::string folder = "/tmp/d700bk-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    if (!run(folder)) state.SkipWithError(failure);
  }
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(folder.c_str());
}

// One desk in virtual time: a simulated processor holding `model`, the main dialog on a line to it
// with its settings in `folder`, open and at the benchmark's pace.
struct Desk {
  Desk(benchmark::State& state, const std::string& folder, sim::Model model)
      : processor(std::move(model)),
        device(processor, [this] { return host.NowMs(); }),
        process(ProcessIn(folder)),
        main(host, process,
             {device,
              [](int n) { return "/dev/sim" + std::to_string(n); },
              [folder] { return folder; },
              {}}) {
    host.Open(main);
    SetPace(state, host, main.engine);
  }
  ~Desk() { host.Close(main); }

  // Until every chain has come to rest: no timer armed, the guard free.
  void RunUntilIdle() {
    host.RunUntil([this] { return host.Timers().empty() && !main.guard.Busy(); });
  }
  // "Connect" with the preselected port and ID, and the list read; true when connected.
  bool Connect() {
    host.OnDialog(174, [](win::CDialog& d) { d.Item(win::IDOK).UserClick(); });
    main.Item(app::idc::Connect).UserClick();
    RunUntilIdle();
    return process.CurrentDeviceId == 1;
  }

  testing_support::TestHost host;
  sim::Processor processor;
  sim::SimDevice device;
  app::ProcessState process;
  app::CBackupDlg main;

 private:
  static app::ProcessState ProcessIn(const std::string& folder) {
    app::ProcessState p;
    p.profilePath = folder + "/d700bk.INI";
    return p;
  }
};

}  // namespace bench
