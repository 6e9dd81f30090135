// SPDX-License-Identifier: MIT
// Speed of the decoder on one core: every key back to back (about 14 minutes of signal), clean
// at 8000 Hz, and with every impairment of the tests' corpus at 48 kHz. The
// counter x_real_time is seconds of input decoded per second of the benchmark's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "decoder_corpus.hpp"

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

void BM_DecodeAllKeysImpaired48k(benchmark::State& st) {
  DecodeCorpus(st, AllImpairments("impaired", 48000));
}
BENCHMARK(BM_DecodeAllKeysImpaired48k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// --table: the tally of every real-channel condition of the corpus, as the README shows it.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--table") {
    for (const Condition& c : RealChannels()) {
      const Tally t = RunCondition(c, 20261224);
      std::printf("| %s | %d | %d | %d | %d |\n", c.name.c_str(), t.right, t.wrong, t.missed,
                  t.false_calls);
      std::fflush(stdout);
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
