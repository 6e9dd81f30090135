// SPDX-License-Identifier: MIT
#include "decoder.hpp"

namespace lunt {
namespace {

// Silence this long after a segment ends its run of segments: no key has a gap inside, and
// calls sent one after another are parted by more (a window's next click, a 0.3 s pause).
constexpr double kRunGapSeconds = 0.1;
// A run this long is matched without waiting for its end: the longest key has 11 segments, so
// the memory a run holds stays bounded whatever the input.
constexpr std::size_t kMaxRunSegments = 64;

}  // namespace

Decoder::Decoder(double sample_rate, std::optional<std::int32_t> mode)
    : analyser_(sample_rate),
      tracker_(analyser_.HopSeconds(), analyser_.FrameSeconds()),
      matcher_(SignalCatalogue(mode)) {}

std::vector<DecodedCall> Decoder::Feed(std::span<const float> samples) {
  std::vector<DecodedCall> calls;
  analyser_.Feed(samples, [&](const SpectralFrame& frame) { TakeFrame(frame, calls); });
  return calls;
}

std::vector<DecodedCall> Decoder::Finish() {
  std::vector<DecodedCall> calls;
  analyser_.Flush([&](const SpectralFrame& frame) { TakeFrame(frame, calls); });
  if (auto segment = tracker_.Finish()) TakeSegment(std::move(*segment), calls);
  EndRun(calls);
  return calls;
}

void Decoder::TakeFrame(const SpectralFrame& frame, std::vector<DecodedCall>& calls) {
  if (auto segment = tracker_.Take(frame)) TakeSegment(std::move(*segment), calls);
  if (!run_.empty() && !tracker_.Busy() &&
      frame.centre_seconds - run_.back().EndSeconds() > kRunGapSeconds + analyser_.FrameSeconds()) {
    EndRun(calls);
  }
}

void Decoder::TakeSegment(MeasuredSegment segment, std::vector<DecodedCall>& calls) {
  if (!run_.empty() && segment.start_seconds - run_.back().EndSeconds() > kRunGapSeconds) {
    EndRun(calls);
  }
  run_.push_back(std::move(segment));
  if (run_.size() >= kMaxRunSegments) EndRun(calls);
}

void Decoder::EndRun(std::vector<DecodedCall>& calls) {
  if (run_.empty()) return;
  for (DecodedCall& call : matcher_.Match(run_)) calls.push_back(std::move(call));
  run_.clear();
}

}  // namespace lunt
