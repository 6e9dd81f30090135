// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <vector>

namespace lunt {

// A call's confidence is the product of its margins over each rival reading, each from 0 (the
// rival explains what was heard as well) to 1 (it comes nowhere near): over the other keys the
// decoder weighed, over a key of the same shape whose tones lie a clock error away, over no
// call at all (how far the weakest tone stands out of the noise), and over a shorter signal
// (how much of the first tone a late start took).

// One tone of a call as measured: the log of its frequency over the key's nominal one, where
// in the call it sounds (seconds, its segment's middle), over how many samples it was measured
// and its SNR in the 4 kHz band.
struct ToneEvidence {
  double log_error = 0;
  double seconds = 0;
  double samples = 0;
  double hz = 0;
  double snr_db = 0;
};

// How well a call's tones agree with one clock: the common error (the log of its factor) and
// the largest distance of a tone from it, with a steady drift of `drift` a second taken out
// and without it.
struct ClockFit {
  double common = 0;
  double deviation = 0;
  double deviation_without_drift = 0;
};
ClockFit FitOneClock(std::span<const double> log_errors, std::span<const double> seconds,
                     double drift);

// Another key of the call's shape: the log of each of its tones' nominal frequency over the
// named key's, in the order of `ToneEvidence`.
struct RivalTones {
  std::vector<double> log_ratios;
};

// The common error (a fraction) at which the rival's tones fit the measured ones best.
double RivalCommonError(std::span<const ToneEvidence> tones, double drift, const RivalTones& rival);

// The margin over the nearest key of the same shape that one clock error within
// `max_common_error` (a fraction) moves onto the measured tones: by how many spreads of the
// frequency measure the rival's tones fit one clock worse than the named key's. `rate`: the
// rate the tones were measured at.
double ClockMargin(std::span<const ToneEvidence> tones, double drift,
                   std::span<const RivalTones> rivals, double max_common_error, double rate);

// The margin over no call: the weakest tone's SNR (dB in 4 kHz) between where the decoder stops
// hearing tones and where a tone stands clear of any noise.
double SnrMargin(double weakest_snr_db);

// The margin over no call from the frames: the least share of a segment's frames that held its
// tone, from `least_share` (the least the decoder takes where louder sound hid the tone) up.
double HeardMargin(double heard_share, double least_share);

// The margin over a shorter signal: `cut_share` of the first tone lost at its start, of the
// `allowed_cut_share` the decoder accepts.
double CutMargin(double cut_share, double allowed_cut_share);

}  // namespace lunt
