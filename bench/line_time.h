// What the benchmarks report: the virtual time an exchange took against the pure line time of the
// characters that crossed the line (10 bits a character at 19200 baud), and against the best the
// tick structure of a step chain allows.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

namespace bench {

constexpr double kCharacterMs = 10.0 * 1000.0 / 19200.0;
// The engine's receive timer and the period of every step timer of an operation.
constexpr double kReceiveTickMs = 50.0;
constexpr double kStepTickMs = 60.0;

inline void ReportLineTime(benchmark::State& state, double virtualMs, std::size_t characters) {
  const double lineMs = static_cast<double>(characters) * kCharacterMs;
  state.counters["virtual_ms"] = virtualMs;
  state.counters["line_ms"] = lineMs;
  state.counters["ratio"] = virtualMs / lineMs;
}

// `ms` rounded up to the next multiple of `period`.
inline double RoundUpTo(double ms, double period) { return std::ceil(ms / period) * period; }

// One exchange on the line, from the first character of its frame to the last of its reply: the
// frame out, the processor's latency, the reply back.
inline double ExchangeLineMs(std::size_t frameCharacters, std::size_t replyCharacters,
                             double latencyMs) {
  return static_cast<double>(frameCharacters + replyCharacters) * kCharacterMs + latencyMs;
}

// When the step that sent an exchange sees it over, at best: the engine's receive timer and the
// step's wait timer both start at the send, so an exchange complete on the line `onLineMs` after
// it is taken in by the first receive tick at or after that, and judged by the first step tick at
// or after that one.
inline double SeenByStepMs(double onLineMs) {
  return RoundUpTo(RoundUpTo(onLineMs, kReceiveTickMs), kStepTickMs);
}

}  // namespace bench
