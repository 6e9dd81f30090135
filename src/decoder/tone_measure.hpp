// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>

namespace lunt {

// One tone measured over a stretch of input known to hold it.
struct ToneMeasure {
  double hz = 0;
  double amplitude = 0;  // 1.0: a full-scale sine
  // The change of its frequency across the stretch, as a fraction per second.
  double drift_per_second = 0;
};

// The tone near `hz` (within a few percent) in `samples`: its frequency from the advance of its
// phase block by block, precise to a small fraction of a hertz.
ToneMeasure MeasureTone(std::span<const float> samples, double rate, double hz);

// Where the tone at `hz` rises to (falls from) half its greatest amplitude in `samples`, in
// samples from their start; nothing when it is not there.
std::optional<double> RisingEdge(std::span<const float> samples, double rate, double hz);
std::optional<double> FallingEdge(std::span<const float> samples, double rate, double hz);

}  // namespace lunt
