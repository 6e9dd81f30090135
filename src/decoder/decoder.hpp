// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "call_matcher.hpp"
#include "frame_analyser.hpp"
#include "tone_tracker.hpp"

namespace lunt {

// Names the keys whose signals are in a stream of samples, as the stream goes: memory stays the
// same however long the input runs. Each call is returned once it has ended (a gap after it, or
// the end of the input).
class Decoder {
 public:
  // mode: search only this plan's keys.
  explicit Decoder(double sample_rate, std::optional<std::int32_t> mode = std::nullopt);

  // Samples at 1.0 full scale.
  std::vector<DecodedCall> Feed(std::span<const float> samples);
  std::vector<DecodedCall> Finish();

 private:
  void TakeFrame(const SpectralFrame& frame, std::vector<DecodedCall>& calls);
  void TakeSegment(MeasuredSegment segment, std::vector<DecodedCall>& calls);
  void EndRun(std::vector<DecodedCall>& calls);

  FrameAnalyser analyser_;
  ToneTracker tracker_;
  CallMatcher matcher_;
  std::vector<MeasuredSegment> run_;
};

}  // namespace lunt
