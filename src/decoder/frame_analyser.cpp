// SPDX-License-Identifier: MIT
#include "frame_analyser.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lunt {
namespace {

// 32 ms frames resolve tones 2 bins (62.5 Hz) apart and still give six frames inside the
// shortest tone of the plans (100 ms); a hop of half a frame is the usual overlap for Hann.
constexpr double kFrameSeconds = 0.032;
// The plans' tones run from 316 to 3100 Hz; the band leaves room for a 2.5 % error each way and
// keeps mains hum and the hiss above a telephone channel out of the measure.
constexpr double kLowestHz = 250;
constexpr double kHighestHz = 3500;
// A frame holds a tone when the tone (or the pair) carries this share of the band's energy: a
// tone under white noise at 10 dB SNR carries about 0.9, noise alone rarely more than 0.3.
constexpr double kMinToneShare = 0.6;
// The second of two tones sounding together is sent at the same level as the first; a band edge
// takes a few dB off one of them, while noise at 10 dB SNR peaks near -18 dB below a tone and
// the splash of a tone's start near -10 dB.
constexpr double kMinSecondToneRatio = 0.25;  // -6 dB in energy
// Below this the frame is silence, whatever its spectrum looks like (-60 dBFS).
constexpr double kSilenceAmplitude = 0.001;
// A phase-measured frequency is trusted when the previous frame held the tone at least this
// strongly compared with this frame.
constexpr double kPhaseContinuityRatio = 0.25;

std::size_t EvenLength(double seconds, double rate) {
  const auto n = static_cast<std::size_t>(std::lround(seconds * rate / 2.0));
  return std::max<std::size_t>(n, 8) * 2;
}

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

FrameAnalyser::FrameAnalyser(double sample_rate)
    : sample_rate_(sample_rate),
      length_(EvenLength(kFrameSeconds, sample_rate)),
      hop_(length_ / 2),
      fft_(PowerOfTwoAtLeast(length_)) {
  window_.resize(length_);
  for (std::size_t n = 0; n < length_; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                          static_cast<double>(length_));
    window_[n] = static_cast<float>(w);
    window_energy_ += w * w;
  }
  const double bin_hz = sample_rate_ / static_cast<double>(fft_.Size());
  lowest_bin_ = static_cast<std::size_t>(std::ceil(kLowestHz / bin_hz));
  highest_bin_ =
      std::min(static_cast<std::size_t>(std::floor(kHighestHz / bin_hz)), fft_.Size() / 2 - 1);
  // The main lobe of a Hann window spans two bins of the unpadded length either side.
  lobe_bins_ = static_cast<std::size_t>(
      std::ceil(2.0 * static_cast<double>(fft_.Size()) / static_cast<double>(length_)));
  power_.assign(fft_.Size() / 2 + 1, 0.0);
  previous_power_.assign(power_.size(), 0.0);
  spectrum_.assign(power_.size(), {});
  previous_spectrum_.assign(power_.size(), {});
  pending_.reserve(length_ * 2);
}

double FrameAnalyser::HopSeconds() const {
  return static_cast<double>(hop_) / sample_rate_;
}

double FrameAnalyser::FrameSeconds() const {
  return static_cast<double>(length_) / sample_rate_;
}

void FrameAnalyser::Feed(std::span<const float> samples,
                         const std::function<void(const SpectralFrame&)>& on_frame) {
  while (!samples.empty()) {
    const std::size_t take = std::min(samples.size(), length_ - pending_.size());
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<long>(take));
    samples = samples.subspan(take);
    if (pending_.size() == length_) {
      on_frame(Analyse());
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(hop_));
    }
  }
}

void FrameAnalyser::Flush(const std::function<void(const SpectralFrame&)>& on_frame) {
  if (next_index_ == 0 && pending_.empty()) return;
  const std::vector<float> silence(length_, 0.0f);
  Feed(silence, on_frame);
}

double FrameAnalyser::LobeEnergy(std::size_t bin) const {
  const std::size_t from = bin > lobe_bins_ ? bin - lobe_bins_ : 0;
  const std::size_t to = std::min(bin + lobe_bins_, power_.size() - 1);
  double sum = 0;
  for (std::size_t k = from; k <= to; ++k) sum += power_[k];
  return sum;
}

// A sine of amplitude A puts N * (A/2)^2 * sum(w^2) into its positive-frequency lobe (Parseval).
double FrameAnalyser::AmplitudeOf(double energy) const {
  return 2.0 * std::sqrt(energy / (static_cast<double>(fft_.Size()) * window_energy_));
}

FrameTone FrameAnalyser::Measure(std::size_t bin) const {
  FrameTone tone;
  tone.amplitude = AmplitudeOf(LobeEnergy(bin));
  // Magnitudes alone: a parabola through the log powers of the peak and its neighbours.
  const double a = std::log(power_[bin - 1] + 1e-30);
  const double b = std::log(power_[bin] + 1e-30);
  const double c = std::log(power_[bin + 1] + 1e-30);
  const double denominator = a - 2.0 * b + c;
  const double offset = denominator < 0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0;
  const double bin_hz = sample_rate_ / static_cast<double>(fft_.Size());
  tone.hz = (static_cast<double>(bin) + offset) * bin_hz;
  if (previous_power_[bin] >= kPhaseContinuityRatio * power_[bin]) {
    // The phase of a steady tone advances by 2 pi f hop / rate from frame to frame in every bin
    // of its lobe; the magnitude estimate picks the turn.
    const double advance = std::arg(spectrum_[bin] * std::conj(previous_spectrum_[bin]));
    const double hop = static_cast<double>(hop_);
    const double expected = 2.0 * std::numbers::pi * tone.hz * hop / sample_rate_;
    const double turns = std::round((expected - advance) / (2.0 * std::numbers::pi));
    tone.hz =
        (advance + 2.0 * std::numbers::pi * turns) * sample_rate_ / (2.0 * std::numbers::pi * hop);
    tone.from_phase = true;
  }
  return tone;
}

SpectralFrame FrameAnalyser::Analyse() {
  const std::span<float> in = fft_.Input();
  for (std::size_t n = 0; n < length_; ++n) in[n] = pending_[n] * window_[n];
  std::fill(in.begin() + static_cast<long>(length_), in.end(), 0.0f);
  fft_.Transform();
  std::swap(spectrum_, previous_spectrum_);
  std::swap(power_, previous_power_);
  const auto out = fft_.Output();
  std::copy(out.begin(), out.end(), spectrum_.begin());
  for (std::size_t k = 0; k < out.size(); ++k) power_[k] = std::norm(out[k]);

  SpectralFrame frame;
  frame.index = next_index_++;
  frame.centre_seconds = (static_cast<double>(frame.index) * static_cast<double>(hop_) +
                          static_cast<double>(length_) / 2.0) /
                         sample_rate_;
  double band = 0;
  std::size_t first = lowest_bin_;
  for (std::size_t k = lowest_bin_; k <= highest_bin_; ++k) {
    band += power_[k];
    if (power_[k] > power_[first]) first = k;
  }
  if (AmplitudeOf(band) < kSilenceAmplitude) return frame;
  std::size_t second = 0;
  for (std::size_t k = lowest_bin_; k <= highest_bin_; ++k) {
    const std::size_t distance = k > first ? k - first : first - k;
    if (distance > 2 * lobe_bins_ && (second == 0 || power_[k] > power_[second])) second = k;
  }
  const double first_energy = LobeEnergy(first);
  const double second_energy = second != 0 ? LobeEnergy(second) : 0.0;
  const bool pair = second_energy >= kMinSecondToneRatio * first_energy;
  const double tonal = first_energy + (pair ? second_energy : 0.0);
  if (tonal < kMinToneShare * band) return frame;
  frame.tones.push_back(Measure(first));
  if (pair) frame.tones.push_back(Measure(second));
  return frame;
}

}  // namespace lunt
