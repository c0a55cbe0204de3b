// The benchmarks that run the whole main dialog need a folder for its settings file and the files
// a run writes: one temporary folder per benchmark, removed with everything in it afterwards.
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "link/engine.h"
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

}  // namespace bench
