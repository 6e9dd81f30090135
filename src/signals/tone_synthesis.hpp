// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "key_signals.hpp"
#include "lunt.hpp"
#include "memory_stream.hpp"

namespace lunt {

inline constexpr std::int32_t kSampleRate = 8000;
// The amplitude of a tone sounding alone, and of each of two sounding together (1.0: full scale).
inline constexpr double kToneAmplitude = 0.75;
inline constexpr double kDualToneAmplitude = 0.375;

// What the generators work on: the stream that is played and the three timing counts, in
// samples at 8000 per second. Every assignment keeps TotalSamples = FirstToneSamples +
// SecondToneSamples.
// How a signal may be shaped for a tolerance test: every frequency multiplied by
// `frequency_scale`, every sample by `level`, with the same durations, the same index rule and
// the same rounding. The defaults leave the nominal samples bit for bit.
struct SignalShaping {
  double frequency_scale = 1.0;
  double level = 1.0;

  bool IsNominal() const { return frequency_scale == 1.0 && level == 1.0; }
  bool operator==(const SignalShaping&) const = default;
};

struct SignalState {
  MemoryStream SampleStream;
  SignalShaping Shaping;
  std::int32_t FirstToneSamples = 0;
  std::int32_t SecondToneSamples = 0;
  std::int32_t TotalSamples = 0;

  void SetTiming(std::int32_t first, std::int32_t second);
  // Sizes the stream to 2 * TotalSamples bytes.
  void SizeStreamToTotal();
};

// Sample i (counted from 1) of one tone of amplitude 0.75, or of two tones of 0.375 each,
// scaled to 32767 and rounded half to even.
std::int16_t ToneSample(std::int32_t frequency, std::int32_t i);
std::int16_t DualToneSample(std::int32_t f1, std::int32_t f2, std::int32_t i);
// The same samples, shaped.
std::int16_t ToneSample(const SignalShaping& shaping, std::int32_t frequency, std::int32_t i);
std::int16_t DualToneSample(const SignalShaping& shaping, std::int32_t f1, std::int32_t f2,
                            std::int32_t i);

// Two tones one after the other over TotalSamples samples from the stream's start: `first` for
// i < FirstToneSamples, `second` from there on, with one index running across the change. Writes
// nothing into an empty stream. The caller sizes the stream to 2 * TotalSamples bytes first.
void GenerateTwoTone(SignalState& state, std::int32_t first, std::int32_t second);

// The DTIV circular call: DtivFreqs[2] for FirstToneSamples, then DtivFreqs[1..count] for
// SecondToneSamples each, every tone of the run starting afresh at index 1. count is 0..11.
void GenerateCircular(SignalState& state, std::int32_t count);

// The key's signal over the timing the state holds (the caller applies the signal's timing
// rule first): a two-tone signal as GenerateTwoTone, a circular call as GenerateCircular, tones
// sounding together over one index from 1, with the stream sized to TotalSamples first.
void Generate(SignalState& state, const KeySignal& signal);

// The four fixed signals of mode 4: each sets its own timing, sizes the stream and fills it.
// Playing them is the caller's next step.
void FillTransmitTone(SignalState& state);
void FillGroupCall(SignalState& state, std::int32_t k);  // k = 1..4, index into GroupTones
void FillOtbCall(SignalState& state);
void FillBlkTone(SignalState& state);

}  // namespace lunt
