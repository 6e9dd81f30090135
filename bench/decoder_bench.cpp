// SPDX-License-Identifier: MIT
// Speed of the decoder on one core: every key back to back (about 14 minutes of signal), clean
// and under white noise as loud as the calls at 8000 Hz, and with every impairment of the
// tests' corpus at 48 kHz. The
// counter x_real_time is seconds of input decoded per second of the benchmark's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>

#include <unistd.h>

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

// Decodes `seconds` of the input that `more` makes, a minute at a time, as one stream.
std::int32_t CallsInStream(const std::string& what, double seconds,
                           const std::function<std::vector<double>()>& more) {
  Decoder decoder(8000);
  std::int32_t calls = 0;
  const auto report = [&](const std::vector<DecodedCall>& found) {
    for (const DecodedCall& call : found) {
      std::printf("  %s: %s %s\n", what.c_str(), call.signal.listing.name.c_str(),
                  Described(call).c_str());
    }
    calls += static_cast<std::int32_t>(found.size());
  };
  double done = 0;
  while (done < seconds) {
    const std::vector<float> input = ToFloat(Quantised(more()));
    report(decoder.Feed(input));
    done += static_cast<double>(input.size()) / 8000;
  }
  report(decoder.Finish());
  std::printf("%s: %.2f hours, %d calls\n", what.c_str(), done / 3600, calls);
  std::fflush(stdout);
  return calls;
}

std::int32_t FalseCallsIn(double seconds) {
  constexpr double kPiece = 60;
  std::mt19937 random(20261224);
  const auto white = [&](double dbfs) {
    return [&random, dbfs] {
      std::vector<double> samples(static_cast<std::size_t>(kPiece * 8000), 0.0);
      AddWhiteNoise(samples, std::pow(32768 * std::pow(10.0, dbfs / 20), 2), random);
      return samples;
    };
  };
  const auto pink = [&](double dbfs) {
    return [&random, dbfs] {
      return PinkNoise(static_cast<std::size_t>(kPiece * 8000),
                       std::pow(32768 * std::pow(10.0, dbfs / 20), 2), random);
    };
  };
  const std::vector<double> spoken = Speech(kPiece);
  const auto speech = [&](double dbfs) {
    double power = 0;
    for (const double s : spoken) power += s * s;
    const double gain =
        32768 * std::pow(10.0, dbfs / 20) / std::sqrt(power / static_cast<double>(spoken.size()));
    return [&spoken, gain, &random] {
      // From a random point of the text each minute, so that the pieces differ.
      std::uniform_int_distribution<std::size_t> at(0, spoken.size() - 1);
      std::vector<double> piece(static_cast<std::size_t>(kPiece * 8000));
      std::size_t i = at(random);
      for (double& s : piece) s = gain * spoken[i++ % spoken.size()];
      return piece;
    };
  };
  std::int32_t calls = 0;
  calls += CallsInStream("white noise at -3 dBFS", seconds, white(-3));
  calls += CallsInStream("white noise at -30 dBFS", seconds, white(-30));
  calls += CallsInStream("pink noise at -6 dBFS", seconds, pink(-6));
  calls += CallsInStream("pink noise at -40 dBFS", seconds, pink(-40));
  calls += CallsInStream("speech at -6 dBFS", seconds, speech(-6));
  calls += CallsInStream("speech at -30 dBFS", seconds, speech(-30));
  calls += CallsInStream("tones outside the plans", seconds,
                         [&random] { return OffPlanTones(kPiece, random); });
  std::printf("all: %d calls\n", calls);
  return calls;
}

// The console's report, with each benchmark's speed kept to set the decoder's against the bare
// transform's at the end.
class SpeedsKept : public benchmark::ConsoleReporter {
 public:
  // In colour on a terminal only, as the library's own report.
  SpeedsKept() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto speed = run.counters.find("x_real_time");
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && speed != run.counters.end())
        speeds_[run.run_name.function_name].push_back(speed->second.value);
    }
  }

  // The median of the benchmark's repetitions, in seconds of input a second.
  std::optional<double> Speed(const std::string& name) const {
    const auto found = speeds_.find(name);
    if (found == speeds_.end()) return std::nullopt;
    std::vector<double> speeds = found->second;
    std::sort(speeds.begin(), speeds.end());
    return speeds[speeds.size() / 2];
  }

  // Each decoder's speed, and how many times the bare transform of the same input it takes:
  // every second of input passes through that transform at the detector's rate, so the ratio
  // is how far the decoder is from its limit.
  void PrintAgainstTheTransform() const {
    const std::optional<double> bare = Speed("BM_BareTransformAllKeys8k");
    if (!bare) return;
    std::printf("\nthe bare transform: %.0f x real time\n", *bare);
    for (const auto& [name, speeds] : speeds_) {
      if (name.find("BM_Decode") != 0) continue;
      const double speed = *Speed(name);
      std::printf("%s: %.0f x real time, %.2f x the bare transform's time\n", name.c_str(), speed,
                  *bare / speed);
    }
  }

 private:
  std::map<std::string, std::vector<double>> speeds_;
};

// Every figure of every call, at full precision, one line a call.
void PrintCalls(const std::string& what, const std::vector<DecodedCall>& calls) {
  for (const DecodedCall& call : calls) {
    std::printf("%s | %s | %.17g %.17g %.17g %.17g |", what.c_str(),
                call.signal.listing.name.c_str(), call.start_seconds, call.seconds,
                call.frequency_error, call.confidence);
    for (const std::int32_t mode : call.signal.modes) std::printf(" %d", mode);
    for (const MeasuredSegment& segment : call.segments) {
      std::printf(" [%.17g %.17g", segment.start_seconds, segment.seconds);
      for (const MeasuredTone& tone : segment.tones)
        std::printf(" %.17g %.17g %.17g", tone.hz, tone.dbfs, tone.snr_db);
      std::printf("]");
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

// The streams of every condition the decoder is tested under: the real channels, the older
// corpus's impairments (as one stream each), and every key alone after half a second of silence.
void PrintCorpusCalls(const std::string& only) {
  std::vector<Condition> conditions = RealChannels();
  const auto with = [&](std::string name, const std::function<void(Condition&)>& change) {
    Condition c;
    c.name = std::move(name);
    c.back_to_back = true;
    change(c);
    c.back_to_back = true;
    conditions.push_back(c);
  };
  with("clean", [](Condition&) {});
  with("white noise 0 dB", [](Condition& c) {
    c.snr_db = 0;
    c.level_dbfs = -20;
  });
  with("level -40 dBFS", [](Condition& c) { c.level_dbfs = -40; });
  with("level 0 dBFS", [](Condition& c) { c.level_dbfs = 0; });
  with("telephone band and mu-law", [](Condition& c) { c.telephone = true; });
  with("resampled to 11025 Hz", [](Condition& c) { c.rate = 11025; });
  with("resampled to 44.1 kHz", [](Condition& c) { c.rate = 44100; });
  with("resampled to 48 kHz", [](Condition& c) { c.rate = 48000; });
  with("all of them, 44.1 kHz", [](Condition& c) { c = AllImpairments(c.name, 44100); });
  with("all of them, 48 kHz", [](Condition& c) { c = AllImpairments(c.name, 48000); });
  for (const Condition& c : conditions) {
    if (c.name.find(only) == std::string::npos) continue;
    const CorpusStream corpus = BackToBack(c, 20261224);
    PrintCalls(c.name, DecodeAll(corpus.samples, corpus.rate));
  }
  if (std::string("every key alone").find(only) == std::string::npos) return;
  for (const CorpusKey& key : AllKeys()) {
    std::vector<std::int16_t> samples(4000, 0);
    const auto signal = RenderSamples(key.mode, key.listing.key, 0, -2.5);
    samples.insert(samples.end(), signal.begin(), signal.end());
    PrintCalls("every key alone", DecodeAll(samples, 8000));
  }
}

// The real channels of the corpus and harder levels of each graded impairment, where calls
// are named wrong or missed, so that the confidence is seen across its range.
std::vector<Condition> CalibrationConditions() {
  std::vector<Condition> conditions = RealChannels();
  const auto add = [&](std::string name, const std::function<void(Condition&)>& change) {
    Condition c;
    c.name = std::move(name);
    c.level_dbfs = -20;
    change(c);
    conditions.push_back(c);
  };
  for (const double db : {-9.0, -12.0, -15.0}) {
    add("white noise, " + std::to_string(static_cast<int>(db)) + " dB SNR",
        [&](Condition& c) { c.snr_db = db; });
  }
  add("speech, -12 dB signal-to-speech", [](Condition& c) { c.speech_db = -12; });
  add("first 200 ms lost", [](Condition& c) { c.cut_start_seconds = 0.2; });
  for (const double percent : {-3.0, 3.0}) {
    add("detuned " + std::to_string(percent).substr(0, 4) + " %",
        [&](Condition& c) { c.detune_percent = percent; });
  }
  add("drifting 2 % over the call", [](Condition& c) { c.drift_percent = 2; });
  add("steady 1000 Hz, 6 dB above", [](Condition& c) { c.interferer = {{1000, 1000, 6}}; });
  return conditions;
}

// What a confidence means on the corpus: every call found at --min-confidence 0 in each
// condition of CalibrationConditions (or those whose name holds `only`), and of the calls at
// or above each confidence, the share that are the sent key at its time.
void PrintCalibration(const std::string& only) {
  Tally all;
  for (const Condition& c : CalibrationConditions()) {
    if (c.name.find(only) == std::string::npos) continue;
    const Tally t = RunCondition(c, 20261224, 0);
    Tally named;
    for (const Tally::Judged& j : t.judged) {
      if (j.confidence >= kDefaultMinConfidence) named.judged.push_back(j);
    }
    std::int32_t named_right = 0;
    for (const Tally::Judged& j : named.judged) named_right += j.right ? 1 : 0;
    std::printf(
        "%s: %d right, %d wrong, %d missed, %d false at 0; named by default: %d right, "
        "%zu not; right at or above",
        c.name.c_str(), t.right, t.wrong, t.missed, t.false_calls, named_right,
        named.judged.size() - static_cast<std::size_t>(named_right));
    for (const double least : {0.05, 0.1, 0.15, 0.2, 0.25, 0.3}) {
      const auto right =
          std::count_if(t.judged.begin(), t.judged.end(),
                        [&](const Tally::Judged& j) { return j.right && j.confidence >= least; });
      std::printf(" %.2f: %td", least, right);
    }
    std::printf("\n");
    for (const std::string& fault : t.faults) {
      if (fault.rfind("missed", 0) != 0) std::printf("  %s\n", fault.c_str());
    }
    std::fflush(stdout);
    all += t;
  }
  std::printf("\n| confidence at least | calls | right |\n|---|---|---|\n");
  for (const double least :
       {0.0, 0.01, 0.02, 0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95}) {
    std::int32_t calls = 0, right = 0;
    for (const Tally::Judged& j : all.judged) {
      if (j.confidence < least) continue;
      ++calls;
      right += j.right ? 1 : 0;
    }
    std::printf("| %.2f | %d | %.2f %% |\n", least, calls, calls > 0 ? 100.0 * right / calls : 0.0);
  }
}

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
  // a decibel at a time, down to where fewer than half are, with each key missed or named wrong.
  if (argc > 1 && std::string(argv[1]) == "--noise-limit") {
    for (int snr = -6;; --snr) {
      Condition c;
      c.name = "white noise";
      c.level_dbfs = -20;
      c.snr_db = snr;
      const Tally t = RunCondition(c, 20261224);
      std::printf("%d dB SNR: %d right, %d wrong, %d missed, %d false\n", snr, t.right, t.wrong,
                  t.missed, t.false_calls);
      for (const std::string& fault : t.faults) std::printf("  %s\n", fault.c_str());
      std::fflush(stdout);
      if (2 * t.right < t.right + t.wrong + t.missed) return 0;
    }
  }
  // --false-calls MINUTES: calls found in that much of each input that holds none (white and
  // pink noise at several levels, speech alone, tones outside the plans), decoded as one
  // stream each as the live path does; every call found is printed and counted.
  if (argc > 2 && std::string(argv[1]) == "--false-calls") {
    const double minutes = std::stod(argv[2]);
    return FalseCallsIn(minutes * 60) == 0 ? 0 : 1;
  }
  // --calibration [TEXT]: what a confidence means on the corpus (PrintCalibration).
  if (argc > 1 && std::string(argv[1]) == "--calibration") {
    PrintCalibration(argc > 2 ? argv[2] : "");
    return 0;
  }
  // --calls [TEXT]: every call found in the streams of every tested condition (or of those whose
  // name holds TEXT), each figure at full precision: the outputs of two builds, compared byte
  // for byte, show whether a change of speed left every result as it was.
  if (argc > 1 && std::string(argv[1]) == "--calls") {
    PrintCorpusCalls(argc > 2 ? argv[2] : "");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  SpeedsKept report;
  benchmark::RunSpecifiedBenchmarks(&report);
  report.PrintAgainstTheTransform();
  benchmark::Shutdown();
  return 0;
}
