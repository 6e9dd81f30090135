// SPDX-License-Identifier: MIT
#include "check_levels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "real_fft.hpp"

namespace lunt::cli {
namespace {

// 32 ms frames at 8000 Hz: bins of 31.25 Hz, several frames even in a plan's shortest tone.
constexpr double kSnrFrameSeconds = 0.032;
// The four-term Blackman-Harris window: sidelobes 92 dB down, so a tone's leakage stays below
// the noise of any real channel; its main lobe reaches 4 bins either side.
constexpr std::array<double, 4> kBlackmanHarris = {0.35875, 0.48829, 0.14128, 0.01168};
constexpr int kLobeBins = 4;
// Bins this close to a tone are left out of the noise: the lobe and a bin of drift beyond it.
constexpr int kNoiseGuardBins = kLobeBins + 2;
// Spectrogram frames: 64 ms, bins of 15.6 Hz, enough to see a tone off by one percent.
constexpr double kSpectrogramFrameSeconds = 0.064;
// The range of a power ratio taken in dB: below the 16-bit floor, above any channel's SNR.
constexpr double kFloorDb = -120;
constexpr double kCeilingDb = 120;

std::vector<float> Window(std::size_t size, bool blackman_harris) {
  std::vector<float> window(size);
  for (std::size_t n = 0; n < size; ++n) {
    const double x = 2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(size);
    window[n] =
        static_cast<float>(blackman_harris ? kBlackmanHarris[0] - kBlackmanHarris[1] * std::cos(x) +
                                                 kBlackmanHarris[2] * std::cos(2 * x) -
                                                 kBlackmanHarris[3] * std::cos(3 * x)
                                           : 0.5 - 0.5 * std::cos(x));
  }
  return window;
}

std::size_t FrameSize(double seconds, double sample_rate) {
  return static_cast<std::size_t>(std::lround(seconds * sample_rate));
}

// Power spectra of windowed frames, scaled so that a sine at a bin's centre sums to its power
// (amplitude² / 2) over its lobe, and white noise to its power over all bins.
class PowerSpectrum {
 public:
  PowerSpectrum(std::size_t size, bool blackman_harris)
      : fft_(size), window_(Window(size, blackman_harris)), power_(size / 2 + 1) {
    double energy = 0;
    for (const float w : window_) energy += static_cast<double>(w) * w;
    scale_ = 2.0 / (static_cast<double>(size) * energy);
  }
  std::size_t Size() const { return window_.size(); }

  // The frame of `size` samples from `begin`; samples outside are taken as silence.
  std::span<const double> Of(std::span<const float> samples, std::ptrdiff_t begin) {
    const std::span<float> in = fft_.Input();
    for (std::size_t n = 0; n < in.size(); ++n) {
      const std::ptrdiff_t at = begin + static_cast<std::ptrdiff_t>(n);
      const bool inside = at >= 0 && at < static_cast<std::ptrdiff_t>(samples.size());
      in[n] = inside ? samples[static_cast<std::size_t>(at)] * window_[n] : 0.0f;
    }
    fft_.Transform();
    const auto out = fft_.Output();
    for (std::size_t k = 0; k < power_.size(); ++k) power_[k] = std::norm(out[k]) * scale_;
    return power_;
  }

 private:
  RealFft fft_;
  std::vector<float> window_;
  std::vector<double> power_;
  double scale_ = 0;
};

double Decibels(double power_ratio) {
  if (std::isnan(power_ratio) || power_ratio <= 0) return kFloorDb;
  return std::clamp(10 * std::log10(power_ratio), kFloorDb, kCeilingDb);
}

std::optional<ChannelSnr> MeasureStretch(const ToneStretch& stretch, PowerSpectrum& spectrum,
                                         double sample_rate) {
  const std::size_t size = spectrum.Size();
  if (stretch.samples.size() < size) return std::nullopt;
  const std::size_t hop = size / 2;
  std::vector<double> mean(size / 2 + 1, 0.0);
  std::size_t frames = 0;
  for (std::size_t begin = 0; begin + size <= stretch.samples.size(); begin += hop, ++frames) {
    const auto power = spectrum.Of(stretch.samples, static_cast<std::ptrdiff_t>(begin));
    for (std::size_t k = 0; k < mean.size(); ++k) mean[k] += power[k];
  }
  for (double& p : mean) p /= static_cast<double>(frames);

  const double bin_hz = sample_rate / static_cast<double>(size);
  const auto bin_of = [&](double hz) { return static_cast<int>(std::lround(hz / bin_hz)); };
  const auto near_tone = [&](int k) {
    return std::any_of(stretch.hz.begin(), stretch.hz.end(),
                       [&](double hz) { return std::abs(k - bin_of(hz)) <= kNoiseGuardBins; });
  };
  const int low = bin_of(kChannelLowHz);
  const int high = std::min(bin_of(kChannelHighHz), static_cast<int>(mean.size()) - 1);
  double noise_sum = 0;
  int noise_bins = 0;
  for (int k = low; k <= high; ++k) {
    if (near_tone(k)) continue;
    noise_sum += mean[static_cast<std::size_t>(k)];
    ++noise_bins;
  }
  const double noise_per_bin = noise_bins > 0 ? noise_sum / noise_bins : 0.0;
  ChannelSnr result;
  result.noise_power = noise_per_bin * (high - low + 1);
  for (const double hz : stretch.hz) {
    double tone = 0;
    const int centre = bin_of(hz);
    for (int k = centre - kLobeBins; k <= centre + kLobeBins; ++k) {
      if (k >= 0 && k < static_cast<int>(mean.size())) tone += mean[static_cast<std::size_t>(k)];
    }
    tone = std::max(0.0, tone - noise_per_bin * (2 * kLobeBins + 1));
    result.tones_power += tone;
    result.tone_db.push_back(Decibels(tone / result.noise_power));
  }
  return result;
}

}  // namespace

std::vector<std::optional<ChannelSnr>> MeasureChannelSnr(std::span<const ToneStretch> stretches,
                                                         double sample_rate) {
  PowerSpectrum spectrum(FrameSize(kSnrFrameSeconds, sample_rate), true);
  std::vector<std::optional<ChannelSnr>> measured;
  for (const ToneStretch& stretch : stretches) {
    measured.push_back(MeasureStretch(stretch, spectrum, sample_rate));
  }
  return measured;
}

std::optional<double> OverallChannelSnrDb(std::span<const std::optional<ChannelSnr>> measured) {
  double tones = 0;
  double noise = 0;
  bool any = false;
  for (const std::optional<ChannelSnr>& m : measured) {
    if (!m) continue;
    any = true;
    tones += m->tones_power;
    noise += m->noise_power;
  }
  if (!any) return std::nullopt;
  return Decibels(tones / noise);
}

std::vector<float> SpectrogramDb(std::span<const float> samples, double sample_rate,
                                 std::size_t columns, std::size_t rows, double top_hz) {
  PowerSpectrum spectrum(FrameSize(kSpectrogramFrameSeconds, sample_rate), false);
  const double bin_hz = sample_rate / static_cast<double>(spectrum.Size());
  const auto last_bin = static_cast<double>(spectrum.Size() / 2);
  std::vector<float> levels(columns * rows, static_cast<float>(kFloorDb));
  const double step = static_cast<double>(samples.size()) / static_cast<double>(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    const double centre = (static_cast<double>(c) + 0.5) * step;
    const auto begin = static_cast<std::ptrdiff_t>(std::lround(centre)) -
                       static_cast<std::ptrdiff_t>(spectrum.Size() / 2);
    const auto power = spectrum.Of(samples, begin);
    for (std::size_t r = 0; r < rows; ++r) {
      const double hz = top_hz * static_cast<double>(rows - 1 - r) / static_cast<double>(rows - 1);
      const auto k = static_cast<std::size_t>(std::min(last_bin, std::round(hz / bin_hz)));
      levels[r * columns + c] = static_cast<float>(Decibels(power[k]));
    }
  }
  return levels;
}

}  // namespace lunt::cli
