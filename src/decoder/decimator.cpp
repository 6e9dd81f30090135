// SPDX-License-Identifier: MIT
#include "decimator.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace lunt {
namespace {

// The output rate is at least this.
constexpr double kLeastOutputRate = 8000;
// Flat up to here: the plans' highest tone with its clock error (3100 Hz + 3 %), and the band
// the detector reads the noise in (to 3600 Hz).
constexpr double kPassHz = 3600;
// A Blackman window's transition band is about 5.5 sample rates over its length, and it keeps
// what lies beyond 74 dB down.
constexpr double kBlackmanTransition = 5.5;
// Outputs computed side by side.
constexpr std::size_t kLanes = 8;

std::size_t FactorFor(double rate) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rate / kLeastOutputRate)));
}

// Odd length: the middle tap is the output's instant.
std::vector<float> LowPass(double rate, std::size_t factor) {
  if (factor == 1) return {1.0f};
  const double output_rate = rate / static_cast<double>(factor);
  // What folds back from beyond the stop edge lands above kPassHz, outside what is read.
  const double stop_hz = output_rate - kPassHz;
  const double cutoff = (kPassHz + stop_hz) / 2 / rate;  // cycles a sample
  auto length =
      static_cast<std::size_t>(std::ceil(kBlackmanTransition * rate / (stop_hz - kPassHz)));
  length |= 1;
  std::vector<float> taps(length);
  const double middle = static_cast<double>(length - 1) / 2;
  double sum = 0;
  std::vector<double> h(length);
  for (std::size_t n = 0; n < length; ++n) {
    const double x = static_cast<double>(n) - middle;
    const double sinc =
        x == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
    const double phase =
        2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length - 1);
    const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
    h[n] = sinc * window;
    sum += h[n];
  }
  for (std::size_t n = 0; n < length; ++n) taps[n] = static_cast<float>(h[n] / sum);
  return taps;
}

}  // namespace

Decimator::Decimator(double rate)
    : factor_(FactorFor(rate)),
      output_rate_(rate / static_cast<double>(factor_)),
      taps_(LowPass(rate, factor_)),
      // The input before the first sample is silence.
      history_((taps_.size() - 1) / 2, 0.0f) {}

void Decimator::Feed(std::span<const float> in, std::vector<float>& out) {
  if (factor_ == 1) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  history_.insert(history_.end(), in.begin(), in.end());
  const std::size_t n = taps_.size();
  std::size_t at = 0;  // the first input sample under the filter for the next output
  // Several outputs at once, each summed in the same order as alone: their sums are
  // independent, so the processor overlaps them instead of waiting on one sum's additions.
  const std::size_t span = (kLanes - 1) * factor_ + n;
  while (at + span <= history_.size()) {
    std::array<float, kLanes> sums{};
    const float* x = history_.data() + at;
    for (std::size_t k = 0; k < n; ++k) {
      const float tap = taps_[k];
      // Unrolled whole, so that the sums stay in registers.
#pragma GCC unroll 8
      for (std::size_t lane = 0; lane < kLanes; ++lane) sums[lane] += tap * x[lane * factor_ + k];
    }
    out.insert(out.end(), sums.begin(), sums.end());
    at += kLanes * factor_;
  }
  while (at + n <= history_.size()) {
    float sum = 0;
    const float* x = history_.data() + at;
    for (std::size_t k = 0; k < n; ++k) sum += taps_[k] * x[k];
    out.push_back(sum);
    at += factor_;
  }
  history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(at));
}

void Decimator::Finish(std::vector<float>& out) {
  if (factor_ == 1) return;
  const std::vector<float> silence((taps_.size() - 1) / 2 + factor_, 0.0f);
  Feed(silence, out);
}

}  // namespace lunt
