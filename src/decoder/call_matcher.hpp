// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "signal_catalogue.hpp"
#include "tone_tracker.hpp"

namespace lunt {

// A key's signal found in the input.
struct DecodedCall {
  CatalogueSignal signal;
  double start_seconds = 0;
  double seconds = 0;
  // The error common to all its tones, as a fraction: +0.015 when every tone is 1.5 % high.
  double frequency_error = 0;
  std::vector<MeasuredSegment> segments;
};

// Finds the keys in a run of segments that follow one another without a gap.
class CallMatcher {
 public:
  explicit CallMatcher(std::vector<CatalogueSignal> catalogue);

  // The calls in the run, in order: the parse that explains the most segments, the closest fit
  // among equals. Segments no key explains are left out.
  std::vector<DecodedCall> Match(std::span<const MeasuredSegment> run) const;

 private:
  struct Fit {
    double score = 0;
    double scale = 0;
  };
  std::optional<Fit> FitSignal(const CatalogueSignal& signal,
                               std::span<const MeasuredSegment> segments) const;

  std::vector<CatalogueSignal> catalogue_;
};

}  // namespace lunt
