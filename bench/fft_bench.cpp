// SPDX-License-Identifier: MIT
// The real transform alone, at the sizes the decoder and check use: kissfft (RealFft) against
// FFTW on the same input in one run. The counter x_real_time is seconds of input transformed
// per second at the decoder's rate of one frame every half frame.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fftr.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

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
  st.counters["x_real_time"] =
      benchmark::Counter(kHopSeconds * static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_KissFftr(benchmark::State& st) {
  const auto size = static_cast<std::size_t>(st.range(0));
  const std::vector<float> input = TwoTones(size);
  std::vector<kiss_fft_cpx> output(size / 2 + 1);
  kiss_fftr_cfg cfg = kiss_fftr_alloc(static_cast<int>(size), 0, nullptr, nullptr);
  for (auto _ : st) {
    kiss_fftr(cfg, input.data(), output.data());
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  kiss_fftr_free(cfg);
  SetCounters(st);
}
BENCHMARK(BM_KissFftr)->Arg(256)->Arg(1024)->Arg(2048);

void BM_Fftw(benchmark::State& st) {
  const auto size = static_cast<std::size_t>(st.range(0));
  const std::vector<float> source = TwoTones(size);
  float* in = fftwf_alloc_real(size);
  fftwf_complex* out = fftwf_alloc_complex(size / 2 + 1);
  const fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE);
  std::copy(source.begin(), source.end(), in);
  for (auto _ : st) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
  SetCounters(st);
}
BENCHMARK(BM_Fftw)->Arg(256)->Arg(1024)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
