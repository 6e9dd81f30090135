// SPDX-License-Identifier: MIT
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "real_fft.hpp"

namespace lunt {

// A tone found in one frame: its frequency and its amplitude (1.0: a full-scale sine).
struct FrameTone {
  double hz = 0;
  double amplitude = 0;
  // Measured from the phase advance since the previous frame (precise to a small fraction of a
  // hertz); false when the previous frame did not hold the tone, and hz is then interpolated
  // from the magnitudes alone.
  bool from_phase = false;
};

struct SpectralFrame {
  std::int64_t index = 0;
  double centre_seconds = 0;
  std::vector<FrameTone> tones;  // none, one, or two sounding together; strongest first
};

// Cuts the input into overlapping Hann-windowed frames of about 32 ms every 16 ms and finds the
// one or two tones that dominate each frame within the band the signalling plans use.
class FrameAnalyser {
 public:
  explicit FrameAnalyser(double sample_rate);

  // Takes the next samples (1.0: full scale) and calls `on_frame` for every frame completed.
  void Feed(std::span<const float> samples,
            const std::function<void(const SpectralFrame&)>& on_frame);

  // Ends the input as if silence followed it, so that its last samples are analysed too.
  void Flush(const std::function<void(const SpectralFrame&)>& on_frame);

  double HopSeconds() const;
  double FrameSeconds() const;

 private:
  SpectralFrame Analyse();
  FrameTone Measure(std::size_t bin) const;
  double LobeEnergy(std::size_t bin) const;
  double AmplitudeOf(double energy) const;

  double sample_rate_;
  std::size_t length_;  // samples in a frame
  std::size_t hop_;
  RealFft fft_;
  std::vector<float> window_;
  double window_energy_ = 0;
  std::size_t lowest_bin_ = 0;
  std::size_t highest_bin_ = 0;
  std::size_t lobe_bins_ = 0;  // half-width of a tone's main lobe
  std::vector<float> pending_;
  std::vector<double> power_;
  std::vector<std::complex<float>> spectrum_;
  std::vector<std::complex<float>> previous_spectrum_;
  std::vector<double> previous_power_;
  std::int64_t next_index_ = 0;
};

}  // namespace lunt
