// What the benchmarks report: the virtual time an exchange took against the pure line time of the
// characters that crossed the line (10 bits a character at 19200 baud).
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace bench {

constexpr double kCharacterMs = 10.0 * 1000.0 / 19200.0;

inline void ReportLineTime(benchmark::State& state, double virtualMs, std::size_t characters) {
  const double lineMs = static_cast<double>(characters) * kCharacterMs;
  state.counters["virtual_ms"] = virtualMs;
  state.counters["line_ms"] = lineMs;
  state.counters["ratio"] = virtualMs / lineMs;
}

}  // namespace bench
