// SPDX-License-Identifier: MIT
#include "plan_tone_detector.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lunt {
namespace {

// The noise around a tone is the median power of the bins in a band this wide: wide enough
// that one or two tones in it leave the median to the noise, narrow enough to follow pink noise
// and a channel's tilt. The bands cover the plans' tones with their clock error.
constexpr double kNoiseBandHz = 200;
constexpr double kLowestNoiseHz = 200;
constexpr double kHighestNoiseHz = 3600;
// The median of noise power in a bin is ln 2 of its mean (an exponential distribution).
constexpr double kMedianToMean = 1.0 / std::numbers::ln2;
// A floor under the noise estimate, so that digital silence divides by something: this far
// over the white noise of rounding to 16 bits. Rounding a steady tone is not white: the error
// repeats with the tone and gathers into lines up to 18 dB over that noise (measured over every
// key at -40 to -2.5 dBFS), which a lower floor would take for a plan tone beside the call.
constexpr double kFloorOverRoundingDb = 20;
constexpr double kRoundingStep = 1.0 / 32768;
// Ratios are capped here (60 dB): beyond it a tone is there whatever it is, and a cap keeps one
// loud frame from outweighing a whole segment.
constexpr float kMaxRatio = 1e6f;

// The value that std::nth_element would place at the middle (size / 2) of `values`, which it
// reorders. A quickselect whose partitions move every element without a branch on its value:
// nth_element's branches on noise powers mispredict, and cost three times as much at the
// bands' 25 bins.
double MiddleValue(std::span<double> values) {
  const std::size_t middle = values.size() / 2;
  std::size_t low = 0, high = values.size();
  while (high - low > 1) {
    const double a = values[low], b = values[(low + high) / 2], c = values[high - 1];
    const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    // Below the pivot to the front, then what equals it after them.
    const auto gather = [&](std::size_t from, auto goes_first) {
      std::size_t end = from;
      for (std::size_t i = from; i < high; ++i) {
        const double v = values[i];
        const bool first = goes_first(v);
        values[i] = values[end];
        values[end] = v;
        end += first ? 1 : 0;
      }
      return end;
    };
    const std::size_t below = gather(low, [pivot](double v) { return v < pivot; });
    if (middle < below) {
      high = below;
      continue;
    }
    const std::size_t equal = gather(below, [pivot](double v) { return v == pivot; });
    if (middle < equal) return pivot;
    low = equal;
  }
  return values[low];
}

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

PlanToneDetector::PlanToneDetector(double sample_rate, std::vector<double> tones)
    : sample_rate_(sample_rate),
      tones_(std::move(tones)),
      length_(static_cast<std::size_t>(std::lround(kFrameSeconds * sample_rate))),
      hop_(static_cast<std::size_t>(std::lround(kHopSeconds * sample_rate))),
      // Padded to twice the frame: bins half as far apart as the window resolves, so that power
      // read between two bins is close to the power at that frequency.
      fft_(PowerOfTwoAtLeast(2 * length_)),
      bin_hz_(sample_rate / static_cast<double>(fft_.Size())) {
  window_.resize(length_);
  double sum = 0;
  for (std::size_t n = 0; n < length_; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                          static_cast<double>(length_));
    window_[n] = static_cast<float>(w);
    sum += w;
  }
  power_scale_ = 1.0 / std::pow(sum / 2, 2);
  double window_energy = 0;
  for (const float w : window_) window_energy += static_cast<double>(w) * w;
  const double rounding_per_bin = kRoundingStep * kRoundingStep / 12 * window_energy * power_scale_;
  noise_floor_ = rounding_per_bin * std::pow(10.0, kFloorOverRoundingDb / 10);
  power_.assign(fft_.Size() / 2 + 1, 0.0);
  band_noise_.assign(
      static_cast<std::size_t>(std::ceil((kHighestNoiseHz - kLowestNoiseHz) / kNoiseBandHz)), 0);
  ratios_.assign(Channels(), 0.0f);
  for (std::size_t b = 0; b < band_noise_.size(); ++b) {
    const double low = kLowestNoiseHz + kNoiseBandHz * static_cast<double>(b);
    const auto first = static_cast<std::size_t>(std::ceil(low / bin_hz_));
    const auto last =
        std::min(static_cast<std::size_t>((low + kNoiseBandHz) / bin_hz_), power_.size() - 1);
    band_bins_.emplace_back(first, last);
  }
  band_read_.assign(band_noise_.size(), false);
  for (std::size_t t = 0; t < tones_.size(); ++t) {
    tone_bands_.push_back(BandOf(tones_[t]));
    band_read_[tone_bands_.back().index] = true;
    band_read_[tone_bands_.back().index + 1] = true;
    for (int step = -kClockSteps; step <= kClockSteps; ++step)
      channel_bins_.push_back(BinOf(tones_[t] * ClockFactor(step)));
  }
  pending_.reserve(2 * length_);
}

void PlanToneDetector::Feed(std::span<const float> samples, const FrameSink& on_frame) {
  while (!samples.empty()) {
    const std::size_t take = std::min(samples.size(), length_ - pending_.size());
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + take);
    samples = samples.subspan(take);
    if (pending_.size() < length_) return;
    Analyse(on_frame);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(hop_));
  }
}

PlanToneDetector::Between PlanToneDetector::BinOf(double hz) const {
  const double at = hz / bin_hz_;
  const auto bin = static_cast<std::size_t>(at);
  if (bin + 1 >= power_.size()) return {power_.size() - 2, 1.0};  // above the band: its top
  return {bin, at - static_cast<double>(bin)};
}

PlanToneDetector::Between PlanToneDetector::BandOf(double hz) const {
  const double at = std::clamp((hz - kLowestNoiseHz) / kNoiseBandHz - 0.5, 0.0,
                               static_cast<double>(band_noise_.size() - 1));
  const auto band = static_cast<std::size_t>(at);
  if (band + 1 >= band_noise_.size()) return {band_noise_.size() - 2, 1.0};
  return {band, at - static_cast<double>(band)};
}

double PlanToneDetector::Read(const std::vector<double>& values, Between at) const {
  return values[at.index] * (1 - at.next_share) + values[at.index + 1] * at.next_share;
}

void PlanToneDetector::Analyse(const FrameSink& on_frame) {
  const std::span<float> in = fft_.Input();
  for (std::size_t n = 0; n < length_; ++n) in[n] = pending_[n] * window_[n];
  std::fill(in.begin() + static_cast<std::ptrdiff_t>(length_), in.end(), 0.0f);
  fft_.Transform();
  const auto out = fft_.Output();
  double loudest = 0;
  for (std::size_t k = 0; k < power_.size(); ++k) {
    // Read from a local, not back from power_: the greatest then stays in a register.
    const double power = static_cast<double>(std::norm(out[k])) * power_scale_;
    power_[k] = power;
    loudest = std::max(loudest, power);
  }
  for (std::size_t b = 0; b < band_noise_.size(); ++b) {
    if (!band_read_[b]) continue;
    const auto [first, last] = band_bins_[b];
    scratch_.assign(power_.begin() + static_cast<std::ptrdiff_t>(first),
                    power_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    band_noise_[b] = std::max(MiddleValue(scratch_) * kMedianToMean, noise_floor_);
  }
  for (std::size_t t = 0; t < tones_.size(); ++t) {
    const double per_noise = 1.0 / Read(band_noise_, tone_bands_[t]);
    for (std::size_t c = Channel(t, -kClockSteps); c <= Channel(t, kClockSteps); ++c) {
      const double ratio = Read(power_, channel_bins_[c]) * per_noise;
      ratios_[c] = std::min(static_cast<float>(ratio), kMaxRatio);
    }
  }
  on_frame(next_index_++, ratios_, static_cast<float>(loudest));
}

}  // namespace lunt
