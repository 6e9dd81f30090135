// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "decimator.hpp"
#include "decoded_call.hpp"
#include "plan_tone_detector.hpp"
#include "signal_catalogue.hpp"

namespace lunt {

// Below this confidence a call is not reported: another reading of the input (another key, or
// none) explains it nearly as well. On the decoder's corpus no call named wrong or where none
// was sent reaches it, while every call of its classes named right does but a few.
inline constexpr double kDefaultMinConfidence = 0.05;

// Names the keys whose signals are in a stream of samples, as the stream goes: memory stays the
// same however long the input runs. Each call is returned once it has ended and nothing that
// could still follow would read it otherwise.
//
// Every key's whole signal is looked for at once: the plan tones it sends, in order, for their
// lengths, at one clock error within 2.5 % (each tone may drift by half a percent more), with
// silence at that frequency before and after it; a first tone may be shortened at its start.
// A key is named when it explains the input clearly better than every other key and than no
// call at all.
class Decoder {
 public:
  // mode: search only this plan's keys.
  explicit Decoder(double sample_rate, std::optional<std::int32_t> mode = std::nullopt,
                   double min_confidence = kDefaultMinConfidence);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Samples at 1.0 full scale. An input above 16 kHz is decoded at a whole fraction of its rate
  // (8 kHz or a little more): the plans' tones and the noise around them lie below 4 kHz.
  std::vector<DecodedCall> Feed(std::span<const float> samples);
  std::vector<DecodedCall> Finish();

 private:
  struct State;
  std::vector<DecodedCall> FeedDecimated(std::span<const float> samples);

  Decimator decimator_;
  std::vector<float> decimated_;
  std::unique_ptr<State> state_;
};

}  // namespace lunt
