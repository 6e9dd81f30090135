/*
 * Computes sine samples as 16-bit integers and writes them into a SignalState's SampleStream. The
 * fixed signals set their own timing and stream size, while GenerateTwoTone and GenerateCircular
 * read the timing stored earlier, and GenerateTwoTone also needs a stream already sized. Each
 * sample depends only on frequency and a running index, so no phase is carried between calls.
 */
#include "tone_synthesis.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "lunt.hpp"
#include "rsdt.hpp"

namespace lunt {
namespace {

constexpr double kFullScale = 32767.0;

double Angle(std::int32_t frequency, std::int32_t i) {
  // Multiplying as doubles avoids 32-bit overflow, which 2000 Hz would reach after about 1.07
  // million samples.
  return 2.0 * std::numbers::pi * static_cast<double>(frequency) * static_cast<double>(i) /
         static_cast<double>(kSampleRate);
}

// Nothing clamps here, so v must stay within -1 to 1; a peak of 0.75 gives 24575.25, stored as
// 24575.
std::int16_t Quantise(double v) {
  // nearbyint under the default rounding mode rounds an exact half to the even neighbour.
  return static_cast<std::int16_t>(std::nearbyint(v * kFullScale));
}

// Sizes the stream for `samples` samples and fills it with f1 and f2 sounding together over one
// index from 1 (f2 == 0 meaning f1 alone at full amplitude).
void FillFixedSignal(SignalState& state, std::int32_t first, std::int32_t second, std::int32_t f1,
                     std::int32_t f2) {
  state.SetTiming(first, second);
  state.SampleStream.SetSize(2 * static_cast<std::int64_t>(state.TotalSamples));
  state.SampleStream.SeekStart();
  for (std::int32_t i = 1; i <= state.TotalSamples; ++i) {
    state.SampleStream.WriteSample(f2 == 0 ? ToneSample(f1, i) : DualToneSample(f1, f2, i));
  }
}

}  // namespace

void SignalState::SetTiming(std::int32_t first, std::int32_t second) {
  FirstToneSamples = first;
  SecondToneSamples = second;
  TotalSamples = FirstToneSamples + SecondToneSamples;
}

std::int16_t ToneSample(std::int32_t frequency, std::int32_t i) {
  return Quantise(0.75 * std::sin(Angle(frequency, i)));
}

std::int16_t DualToneSample(std::int32_t f1, std::int32_t f2, std::int32_t i) {
  // Half of 0.75 for each tone keeps the sum within the peak of a single tone.
  return Quantise(0.375 * std::sin(Angle(f1, i)) + 0.375 * std::sin(Angle(f2, i)));
}

void GenerateTwoTone(SignalState& state, std::int32_t first, std::int32_t second) {
  MemoryStream& stream = state.SampleStream;
  if (stream.Size() == 0) return;
  stream.SeekStart();
  // The index runs on across the change of tone: with FirstToneSamples 3 and TotalSamples 5,
  // samples 1 and 2 carry first, 3 to 5 second.
  for (std::int32_t i = 1; i <= state.TotalSamples; ++i) {
    stream.WriteSample(ToneSample(i < state.FirstToneSamples ? first : second, i));
  }
}

void GenerateCircular(SignalState& state, std::int32_t count) {
  if (count < 0 || count > DtivFreqs.Size()) {
    throw std::invalid_argument("a circular run has 0 to 11 tones");
  }
  MemoryStream& stream = state.SampleStream;
  stream.SetSize(2 * (static_cast<std::int64_t>(state.FirstToneSamples) +
                      6 * static_cast<std::int64_t>(state.SecondToneSamples)));
  stream.SeekStart();
  for (std::int32_t i = 1; i <= state.FirstToneSamples; ++i) {
    stream.WriteSample(ToneSample(DtivFreqs[2], i));
  }
  for (std::int32_t t = 1; t <= count; ++t) {
    // The index restarts for every tone, so each begins near zero phase.
    for (std::int32_t i = 1; i <= state.SecondToneSamples; ++i) {
      stream.WriteSample(ToneSample(DtivFreqs[t], i));
    }
  }
}

// Only the sum of the two lengths matters to the fill: 40000 samples, 80000 bytes.
void FillTransmitTone(SignalState& state) { FillFixedSignal(state, 20000, 20000, kPilotTone, 0); }

void FillGroupCall(SignalState& state, std::int32_t k) {
  FillFixedSignal(state, 20000, 0, GroupTones[k], kPilotTone);
}

void FillOtbCall(SignalState& state) { FillFixedSignal(state, 6000, 6000, kPilotTone, kOtbTone); }

void FillBlkTone(SignalState& state) { FillFixedSignal(state, 6000, 6000, kBlkTone, 0); }

}  // namespace lunt
