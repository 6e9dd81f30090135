// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "signal_catalogue.hpp"

namespace lunt {

inline constexpr double kSnrBandHz = 4000;

struct MeasuredTone {
  double hz = 0;
  double dbfs = 0;  // a full-scale sine is 0 dBFS
  // The tone's power over the power of the noise around it in a band of kSnrBandHz (the whole
  // band of an 8000 Hz recording): 0 dB is a tone as strong as all the noise in that band.
  double snr_db = 0;
};

// A stretch of steady tone (one tone, or two sounding together) as measured.
struct MeasuredSegment {
  double start_seconds = 0;
  double seconds = 0;
  std::vector<MeasuredTone> tones;  // by rising frequency, as the key's segment lists them
  double EndSeconds() const { return start_seconds + seconds; }
};

// A key's signal found in the input.
struct DecodedCall {
  CatalogueSignal signal;
  double start_seconds = 0;  // where the call is first heard
  double seconds = 0;
  // The error common to all its tones, as a fraction: +0.015 when every tone is 1.5 % high.
  double frequency_error = 0;
  // How much better the key explains the input than its nearest rival reading (another key, a
  // key of the same shape a clock error away, no call, a shorter signal): 0 (a rival does as
  // well) to 1 (nothing else comes near). See call_confidence.hpp.
  double confidence = 0;
  std::vector<MeasuredSegment> segments;
};

}  // namespace lunt
