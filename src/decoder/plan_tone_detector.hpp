// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "real_fft.hpp"

namespace lunt {

// Looks for the known tones only: for every plan frequency, on a grid of clock errors, the power
// in a 64 ms Hann frame every 16 ms compared with the noise around that frequency in the same
// frame. A tone is found by being there, not by being the loudest thing in the band.
class PlanToneDetector {
 public:
  // The clock-error grid: kClockStep apart, kClockSteps either side of the nominal frequency.
  static constexpr double kClockStep = 0.005;
  static constexpr int kClockSteps = 6;  // 3 %: the 2.5 % a sender may be off, and a step more
  static constexpr int kStepsPerTone = 2 * kClockSteps + 1;
  static constexpr double kFrameSeconds = 0.064;
  static constexpr double kHopSeconds = 0.016;

  PlanToneDetector(double sample_rate, std::vector<double> tones);

  std::size_t Channels() const { return tones_.size() * kStepsPerTone; }
  static std::size_t Channel(std::size_t tone, int step) {
    return tone * kStepsPerTone + static_cast<std::size_t>(step + kClockSteps);
  }
  static double ClockFactor(int step) { return 1.0 + kClockStep * step; }

  // A completed frame: its index; per channel, the power over the noise around it (about 1 for
  // noise alone); and the power of its loudest bin (1: a full-scale sine).
  using FrameSink = std::function<void(std::int64_t, std::span<const float>, float)>;
  void Feed(std::span<const float> samples, const FrameSink& on_frame);

 private:
  void Analyse(const FrameSink& on_frame);

  // Where a channel's frequency lies among the bins, and a tone's among the noise bands: an
  // index and the share of the next one (read between the two, linearly).
  struct Between {
    std::size_t index = 0;
    double next_share = 0;
  };
  Between BinOf(double hz) const;
  Between BandOf(double hz) const;
  double Read(const std::vector<double>& values, Between at) const;

  double sample_rate_;
  std::vector<double> tones_;
  std::size_t length_;
  std::size_t hop_;
  RealFft fft_;
  std::vector<float> window_;
  double bin_hz_;
  double power_scale_;  // power of a full-scale sine at its bin, to 1
  double noise_floor_;  // the least noise a bin is taken to hold
  std::vector<float> pending_;
  std::vector<double> power_;
  std::vector<double> band_noise_;
  std::vector<std::pair<std::size_t, std::size_t>> band_bins_;  // each band's first, last bin
  // The bands some tone's noise is read from: the median of the others is never needed (the
  // plans have no tone near 2.5 kHz or above 3.1 kHz).
  std::vector<bool> band_read_;
  std::vector<Between> channel_bins_;  // by channel
  std::vector<Between> tone_bands_;    // by tone
  std::vector<double> scratch_;
  std::vector<float> ratios_;
  std::int64_t next_index_ = 0;
};

}  // namespace lunt
