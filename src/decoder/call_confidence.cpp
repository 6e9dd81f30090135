// SPDX-License-Identifier: MIT
#include "call_confidence.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "decoded_call.hpp"

namespace lunt {
namespace {

// What the frequency measure is off by beyond the noise's share (a drift not quite linear, the
// edges' splash, the window's bias): a tenth of the 0.4 % a rival must fit worse by to be no
// reading at all, so a clean call halfway between two keys still reads as close to both.
constexpr double kClockModelSpread = 0.0002;
// A rival whose tones lie a little further than the decoder's common-error limit from the
// measured ones is no reading the decoder takes, but a sender's clock may be that far off, and
// then the rival is the key sent: a call detuned 3 % is read as the neighbour whose tones lie a
// plan step (about 2.2 %) lower, within the limit. So a rival that fits better counts fully up
// to 1.5 % past the limit (a drift of 1 % lets rivals further out fit nearly as well, and counting
// them would refuse drifting calls), then less and less, so the margin does not jump there.
constexpr double kRivalFullyBeyondRange = 0.015;
constexpr double kRivalFadingBeyondRange = 0.01;
// The detector stops hearing a tone's frames at about -12 dB SNR in 4 kHz; from 6 dB up a
// tone stands so far over any noise that no reading without it is left.
constexpr double kNoEvidenceSnrDb = -15;
constexpr double kFullEvidenceSnrDb = 6;
// A tone heard in the fewest frames the decoder takes keeps half the margin, one heard in this
// share of them or more all of it: white noise at -6 dB SNR leaves a tone out of a frame now
// and then, louder speech for long stretches.
constexpr double kHeardThroughoutShare = 0.9;
constexpr double kLeastHeardWeight = 0.5;
// A first tone cut as far as the decoder allows keeps half the margin: the rest of the call
// still names the key, but a shorter signal with the same tones explains more of what was heard.
constexpr double kCutWeight = 0.5;

// The spread of the log of a tone's measured frequency: the least a frequency measure of a tone
// of that SNR over that many samples can have (the Cramér-Rao bound for one sine in white noise,
// 12 / ((2 pi)^2 eta N^3) in cycles a sample, eta its power over the noise's per sample).
double LogFrequencySpread(const ToneEvidence& tone, double rate) {
  if (tone.samples <= 1 || tone.hz <= 0) return 1;
  const double eta = std::pow(10.0, tone.snr_db / 10) * kSnrBandHz / (rate / 2);
  const double cycles =
      std::sqrt(12 / (eta * tone.samples * tone.samples * tone.samples)) / (2 * std::numbers::pi);
  return cycles * rate / tone.hz;
}

struct MeasuredClock {
  std::vector<double> errors, seconds;
};

MeasuredClock ClockOf(std::span<const ToneEvidence> tones) {
  MeasuredClock clock;
  for (const ToneEvidence& tone : tones) {
    clock.errors.push_back(tone.log_error);
    clock.seconds.push_back(tone.seconds);
  }
  return clock;
}

// The tones' errors against the rival's nominal frequencies.
std::vector<double> RivalErrors(const MeasuredClock& clock, const RivalTones& rival) {
  std::vector<double> errors(clock.errors.size());
  for (std::size_t i = 0; i < errors.size(); ++i)
    errors[i] = clock.errors[i] - rival.log_ratios.at(i);
  return errors;
}

}  // namespace

ClockFit FitOneClock(std::span<const double> log_errors, std::span<const double> seconds,
                     double drift) {
  ClockFit fit;
  if (log_errors.empty()) return fit;
  const auto count = static_cast<double>(log_errors.size());
  double mean_time = 0;
  for (const double time : seconds) mean_time += time;
  mean_time /= count;
  for (std::size_t i = 0; i < log_errors.size(); ++i)
    fit.common += log_errors[i] - drift * (seconds[i] - mean_time);
  fit.common /= count;
  double plain = 0;
  for (const double e : log_errors) plain += e;
  plain /= count;
  for (std::size_t i = 0; i < log_errors.size(); ++i) {
    fit.deviation_without_drift =
        std::max(fit.deviation_without_drift, std::abs(log_errors[i] - plain));
    fit.deviation = std::max(
        fit.deviation, std::abs(log_errors[i] - drift * (seconds[i] - mean_time) - fit.common));
  }
  return fit;
}

double RivalCommonError(std::span<const ToneEvidence> tones, double drift,
                        const RivalTones& rival) {
  const MeasuredClock clock = ClockOf(tones);
  return std::expm1(FitOneClock(RivalErrors(clock, rival), clock.seconds, drift).common);
}

double ClockMargin(std::span<const ToneEvidence> tones, double drift,
                   std::span<const RivalTones> rivals, double max_common_error, double rate) {
  const MeasuredClock clock = ClockOf(tones);
  double noise = 0;
  for (const ToneEvidence& tone : tones) noise += std::pow(LogFrequencySpread(tone, rate), 2);
  const ClockFit named = FitOneClock(clock.errors, clock.seconds, drift);
  const double spread = std::hypot(std::sqrt(noise), kClockModelSpread);
  double margin = 1;
  for (const RivalTones& rival : rivals) {
    const ClockFit fit = FitOneClock(RivalErrors(clock, rival), clock.seconds, drift);
    const double beyond = std::abs(std::expm1(fit.common)) - max_common_error;
    const double weight =
        std::clamp(1 - (beyond - kRivalFullyBeyondRange) / kRivalFadingBeyondRange, 0.0, 1.0);
    if (weight == 0) continue;
    const double worse = std::min(fit.deviation - named.deviation,
                                  fit.deviation_without_drift - named.deviation_without_drift);
    // The share of the measure's spread that stays within `worse`: 0 where the rival fits as
    // well, 0.68 at one spread, 0.95 at two.
    const double clear = std::erf(std::max(worse, 0.0) / spread / std::numbers::sqrt2);
    margin = std::min(margin, 1 - weight * (1 - clear));
  }
  return margin;
}

double SnrMargin(double weakest_snr_db) {
  return std::clamp((weakest_snr_db - kNoEvidenceSnrDb) / (kFullEvidenceSnrDb - kNoEvidenceSnrDb),
                    0.0, 1.0);
}

double HeardMargin(double heard_share, double least_share) {
  const double heard =
      std::clamp((heard_share - least_share) / (kHeardThroughoutShare - least_share), 0.0, 1.0);
  return 1 - kLeastHeardWeight * (1 - heard);
}

double CutMargin(double cut_share, double allowed_cut_share) {
  if (allowed_cut_share <= 0) return 1;
  return 1 - kCutWeight * std::clamp(cut_share / allowed_cut_share, 0.0, 1.0);
}

}  // namespace lunt
