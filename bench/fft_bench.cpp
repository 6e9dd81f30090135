// SPDX-License-Identifier: MIT
// The real transform alone (RealFft), at the sizes the decoder uses: the floor of the decoder's
// cost. The counter x_real_time is seconds of input transformed per second at the decoder's
// rate of one frame every half frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "real_fft.hpp"

namespace {

// The decoder's frames last 32 ms and start every 16 ms: 256 samples at 8 kHz, 1024 at 32 kHz,
// 2048 (padded from 1536) at 48 kHz.
constexpr double kHopSeconds = 0.016;

std::vector<float> TwoTones(std::size_t size) {
  std::vector<float> x(size);
  for (std::size_t n = 0; n < size; ++n) {
    const double t = static_cast<double>(n) / static_cast<double>(size);
    x[n] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 37.3 * t) +
                              0.3 * std::sin(2 * std::numbers::pi * 81.9 * t));
  }
  return x;
}

void SetCounters(benchmark::State& st) {
  st.counters["x_real_time"] = benchmark::Counter(
      kHopSeconds * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_RealFft(benchmark::State& st) {
  lunt::RealFft fft(static_cast<std::size_t>(st.range(0)));
  const std::vector<float> input = TwoTones(fft.Size());
  for (auto _ : st) {
    std::copy(input.begin(), input.end(), fft.Input().begin());
    fft.Transform();
    benchmark::DoNotOptimize(fft.Output().data());
    benchmark::ClobberMemory();
  }
  SetCounters(st);
}
BENCHMARK(BM_RealFft)->Arg(256)->Arg(1024)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
