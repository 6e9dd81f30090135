// SPDX-License-Identifier: MIT
// Speed of the decoder on one core: every key back to back (about 14 minutes of signal), clean
// and under white noise as loud as the calls at 8000 Hz, and with every impairment of the
// tests' corpus at 48 kHz. The
// counter x_real_time is seconds of input decoded per second of the benchmark's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "decoder_corpus.hpp"
#include "plan_tone_detector.hpp"
#include "real_fft.hpp"

namespace {

using namespace lunt;
using namespace lunt::test;

void DecodeCorpus(benchmark::State& st, const Condition& condition) {
  const CorpusStream corpus = BackToBack(condition, 20261222);
  const std::vector<float> input = ToFloat(corpus.samples);
  std::size_t calls = 0;
  for (auto _ : st) {
    Decoder decoder(corpus.rate);
    calls = decoder.Feed(input).size();
    calls += decoder.Finish().size();
    benchmark::DoNotOptimize(calls);
  }
  const double seconds = static_cast<double>(input.size()) / corpus.rate;
  st.counters["x_real_time"] = benchmark::Counter(seconds * static_cast<double>(st.iterations()),
                                                  benchmark::Counter::kIsRate);
  st.counters["calls"] = static_cast<double>(calls);
}

void BM_DecodeAllKeysClean8k(benchmark::State& st) {
  Condition clean;
  clean.back_to_back = true;
  DecodeCorpus(st, clean);
}
BENCHMARK(BM_DecodeAllKeysClean8k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeAllKeysWhiteNoise0dB8k(benchmark::State& st) {
  Condition noisy;
  noisy.back_to_back = true;
  noisy.snr_db = 0;
  noisy.level_dbfs = -20;
  DecodeCorpus(st, noisy);
}
BENCHMARK(BM_DecodeAllKeysWhiteNoise0dB8k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit: only the detector's transform (its length and hop at 8000 Hz) over the same input,
// with nothing read from it.
void BM_BareTransformAllKeys8k(benchmark::State& st) {
  Condition clean;
  clean.back_to_back = true;
  const CorpusStream corpus = BackToBack(clean, 20261222);
  const std::vector<float> input = ToFloat(corpus.samples);
  const auto length = static_cast<std::size_t>(PlanToneDetector::kFrameSeconds * 8000);
  const auto hop = static_cast<std::size_t>(PlanToneDetector::kHopSeconds * 8000);
  RealFft fft(2 * length);
  for (auto _ : st) {
    float sum = 0;
    for (std::size_t at = 0; at + length <= input.size(); at += hop) {
      const std::span<float> in = fft.Input();
      std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), length, in.begin());
      std::fill(in.begin() + static_cast<std::ptrdiff_t>(length), in.end(), 0.0f);
      fft.Transform();
      sum += std::norm(fft.Output()[1]);
    }
    benchmark::DoNotOptimize(sum);
  }
  const double seconds = static_cast<double>(input.size()) / corpus.rate;
  st.counters["x_real_time"] = benchmark::Counter(seconds * static_cast<double>(st.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareTransformAllKeys8k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeAllKeysImpaired48k(benchmark::State& st) {
  DecodeCorpus(st, AllImpairments("impaired", 48000));
}
BENCHMARK(BM_DecodeAllKeysImpaired48k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// --table [TEXT [--faults]]: the tally of every real-channel condition of the corpus (or of those
// whose name holds TEXT), as the README shows it; with --faults, each key missed or named wrong.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--table") {
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Condition& c : RealChannels()) {
      if (c.name.find(only) == std::string::npos) continue;
      const Tally t = RunCondition(c, 20261224);
      std::printf("| %s | %d | %d | %d | %d |\n", c.name.c_str(), t.right, t.wrong, t.missed,
                  t.false_calls);
      if (argc > 3 && std::string(argv[3]) == "--faults") {
        for (const std::string& fault : t.faults) std::printf("  %s\n", fault.c_str());
      }
      std::fflush(stdout);
    }
    return 0;
  }
  // --noise-limit: the share of keys named right in white noise, SNR (over 0-4 kHz) falling by
  // a decibel at a time, down to where fewer than half are.
  if (argc > 1 && std::string(argv[1]) == "--noise-limit") {
    for (int snr = -6;; --snr) {
      Condition c;
      c.name = "white noise";
      c.level_dbfs = -20;
      c.snr_db = snr;
      const Tally t = RunCondition(c, 20261224);
      std::printf("%d dB SNR: %d right, %d wrong, %d missed, %d false\n", snr, t.right, t.wrong,
                  t.missed, t.false_calls);
      std::fflush(stdout);
      if (2 * t.right < t.right + t.wrong + t.missed) return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
