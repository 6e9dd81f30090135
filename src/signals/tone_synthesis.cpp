// SPDX-License-Identifier: MIT
#include "tone_synthesis.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "modes.hpp"

namespace lunt {
namespace {

constexpr double kFullScale = 32767.0;

// With a scale of 1 the product is the frequency itself, so the angle is the nominal one.
double Angle(double frequency, std::int32_t i) {
  return 2.0 * std::numbers::pi * frequency * static_cast<double>(i) /
         static_cast<double>(kSampleRate);
}

std::int16_t Quantise(double v) {
  // nearbyint under the default rounding mode rounds an exact half to the even neighbour.
  return static_cast<std::int16_t>(std::nearbyint(v * kFullScale));
}

// Writes samples first..last (indices from 1) of one tone at the stream's position in one go.
template <typename SampleOf>
void WriteRun(MemoryStream& stream, std::int32_t first, std::int32_t last, SampleOf sample_of) {
  if (last < first) return;
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(last - first + 1));
  for (std::int32_t i = first; i <= last; ++i) samples.push_back(sample_of(i));
  stream.WriteSamples(samples);
}

// Sizes the stream for TotalSamples samples and fills it with f1 and f2 sounding together over
// one index from 1 (f2 == 0 meaning f1 alone at full amplitude).
void FillTogether(SignalState& state, std::int32_t f1, std::int32_t f2) {
  state.SizeStreamToTotal();
  state.SampleStream.SeekStart();
  const SignalShaping shaping = state.Shaping;
  WriteRun(state.SampleStream, 1, state.TotalSamples, [shaping, f1, f2](std::int32_t i) {
    return f2 == 0 ? ToneSample(shaping, f1, i) : DualToneSample(shaping, f1, f2, i);
  });
}

// A fixed signal: its own timing, then its samples.
void FillOwnTiming(SignalState& state, const KeySignal& signal) {
  state.SetTiming(signal.own.first, signal.own.second);
  Generate(state, signal);
}

}  // namespace

void SignalState::SetTiming(std::int32_t first, std::int32_t second) {
  FirstToneSamples = first;
  SecondToneSamples = second;
  TotalSamples = FirstToneSamples + SecondToneSamples;
}

void SignalState::SizeStreamToTotal() {
  SampleStream.SetSize(2 * static_cast<std::int64_t>(TotalSamples));
}

std::int16_t ToneSample(std::int32_t frequency, std::int32_t i) {
  return ToneSample(SignalShaping{}, frequency, i);
}

std::int16_t DualToneSample(std::int32_t f1, std::int32_t f2, std::int32_t i) {
  return DualToneSample(SignalShaping{}, f1, f2, i);
}

std::int16_t ToneSample(const SignalShaping& shaping, std::int32_t frequency, std::int32_t i) {
  const double f = static_cast<double>(frequency) * shaping.frequency_scale;
  return Quantise(kToneAmplitude * std::sin(Angle(f, i)) * shaping.level);
}

std::int16_t DualToneSample(const SignalShaping& shaping, std::int32_t f1, std::int32_t f2,
                            std::int32_t i) {
  const double a = static_cast<double>(f1) * shaping.frequency_scale;
  const double b = static_cast<double>(f2) * shaping.frequency_scale;
  return Quantise(
      (kDualToneAmplitude * std::sin(Angle(a, i)) + kDualToneAmplitude * std::sin(Angle(b, i))) *
      shaping.level);
}

void GenerateTwoTone(SignalState& state, std::int32_t first, std::int32_t second) {
  MemoryStream& stream = state.SampleStream;
  if (stream.Size() == 0) return;
  stream.SeekStart();
  // The index runs on across the change of tone.
  const std::int32_t last_of_first = std::min(state.TotalSamples, state.FirstToneSamples - 1);
  const SignalShaping shaping = state.Shaping;
  WriteRun(stream, 1, last_of_first,
           [shaping, first](std::int32_t i) { return ToneSample(shaping, first, i); });
  WriteRun(stream, std::max(1, state.FirstToneSamples), state.TotalSamples,
           [shaping, second](std::int32_t i) { return ToneSample(shaping, second, i); });
}

void GenerateCircular(SignalState& state, std::int32_t count) {
  const std::vector<std::int32_t> tones = CircularTones(count);
  MemoryStream& stream = state.SampleStream;
  stream.SetSize(2 * (static_cast<std::int64_t>(state.FirstToneSamples) +
                      6 * static_cast<std::int64_t>(state.SecondToneSamples)));
  stream.SeekStart();
  const SignalShaping shaping = state.Shaping;
  const auto tone = [shaping](std::int32_t f) {
    return [shaping, f](std::int32_t i) { return ToneSample(shaping, f, i); };
  };
  WriteRun(stream, 1, state.FirstToneSamples, tone(tones.front()));
  for (auto t = tones.begin() + 1; t != tones.end(); ++t) {
    // Every tone of the run starts afresh at index 1.
    WriteRun(stream, 1, state.SecondToneSamples, tone(*t));
  }
}

void Generate(SignalState& state, const KeySignal& signal) {
  switch (signal.form) {
    case KeySignal::Form::kTwoTone:
      GenerateTwoTone(state, signal.first_hz, signal.second_hz);
      return;
    case KeySignal::Form::kCircular:
      GenerateCircular(state, signal.count);
      return;
    case KeySignal::Form::kTogether:
      FillTogether(state, signal.first_hz, signal.second_hz);
      return;
  }
}

void FillTransmitTone(SignalState& state) {
  FillOwnTiming(state, *FunctionKeySignal(ModeLunt, kTransmitKey));
}

void FillGroupCall(SignalState& state, std::int32_t k) {
  FillOwnTiming(state, LuntGroupCall(k));
}

void FillOtbCall(SignalState& state) {
  FillOwnTiming(state, *FunctionKeySignal(ModeLunt, kOtbKey));
}

void FillBlkTone(SignalState& state) {
  FillOwnTiming(state, *FunctionKeySignal(ModeLunt, kBlkKey));
}

}  // namespace lunt
