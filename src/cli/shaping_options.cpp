// SPDX-License-Identifier: MIT
#include <cmath>

#include "commands.hpp"

namespace lunt::cli {

// Turns the optional detune percentage and decibel level into plain multipliers: 3 % gives 1.03,
// -20 dB gives 0.1.
SignalShaping ShapingOptions::Shaping() const {
  SignalShaping shaping;
  if (detune_percent) shaping.frequency_scale = 1.0 + *detune_percent / 100.0;
  if (level_db) shaping.level = std::pow(10.0, *level_db / 20.0);
  return shaping;
}

}  // namespace lunt::cli
