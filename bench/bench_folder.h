// The benchmarks that run the whole main dialog need a folder for its settings file and the files
// a run writes: one temporary folder per benchmark, removed with everything in it afterwards.
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace bench {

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
