// SPDX-License-Identifier: MIT
#include "tone_measure.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace lunt {
namespace {

// The phase advance is measured first over short blocks (10 ms: a tone up to 50 Hz off turns
// less than half a cycle), then over kBlocks long ones from that estimate, for precision.
constexpr double kCoarseBlockSeconds = 0.01;
constexpr std::size_t kBlocks = 8;
// The amplitude is taken over blocks this long: a tone drifting by 1 % over a call of a few
// seconds turns less than a fifth of a cycle against the block's frequency within one.
constexpr double kAmplitudeBlockSeconds = 0.025;
// Edges are found on an envelope sampled every 2 ms, each value summed over 8 ms: short against
// the plans' shortest tone (100 ms), long enough to hear a tone under noise.
constexpr double kEnvelopeStepSeconds = 0.002;
constexpr std::size_t kEnvelopeSteps = 4;
// An edge needs a tone at least this loud (-80 dBFS) to be looked for.
constexpr double kLeastAmplitude = 1e-4;

// The tone's complex amplitude over each of `blocks` equal blocks of the samples.
std::vector<std::complex<double>> Blocks(std::span<const float> samples, double rate, double hz,
                                         std::size_t blocks) {
  std::vector<std::complex<double>> z(blocks);
  const std::size_t each = samples.size() / blocks;
  const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
  std::complex<double> phasor = 1;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t n = b * each; n < (b + 1) * each; ++n) {
      z[b] += static_cast<double>(samples[n]) * phasor;
      phasor *= turn;
    }
    phasor /= std::abs(phasor);
  }
  return z;
}

double PhaseFrequency(std::span<const float> samples, double rate, double hz, std::size_t blocks) {
  const std::size_t each = samples.size() / blocks;
  if (each == 0) return hz;
  const auto z = Blocks(samples, rate, hz, blocks);
  std::complex<double> advance = 0;
  for (std::size_t b = 0; b + 1 < blocks; ++b) advance += z[b + 1] * std::conj(z[b]);
  if (std::abs(advance) == 0) return hz;
  return hz + std::arg(advance) * rate / (2 * std::numbers::pi * static_cast<double>(each));
}

// The tone's amplitude every envelope step, each summed over kEnvelopeSteps steps.
std::vector<double> Envelope(std::span<const float> samples, double rate, double hz,
                             std::size_t& step) {
  step =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(kEnvelopeStepSeconds * rate)));
  const std::size_t count = samples.size() / step;
  const auto z = Blocks(samples.first(count * step), rate, hz, std::max<std::size_t>(count, 1));
  std::vector<double> envelope;
  for (std::size_t k = 0; k + kEnvelopeSteps <= count; ++k) {
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < kEnvelopeSteps; ++i) sum += z[k + i];
    envelope.push_back(2 * std::abs(sum) / static_cast<double>(kEnvelopeSteps * step));
  }
  return envelope;
}

std::optional<double> Edge(std::span<const float> samples, double rate, double hz, bool rising) {
  std::size_t step = 1;
  const std::vector<double> envelope = Envelope(samples, rate, hz, step);
  if (envelope.empty()) return std::nullopt;
  const double top = *std::max_element(envelope.begin(), envelope.end());
  if (top < kLeastAmplitude) return std::nullopt;
  const auto loud = [&](double a) { return a >= top / 2; };
  const auto at = rising ? std::find_if(envelope.begin(), envelope.end(), loud)
                         : std::find_if(envelope.rbegin(), envelope.rend(), loud).base() - 1;
  const auto k = static_cast<double>(at - envelope.begin());
  // A window half over the tone is at half its amplitude: the edge is at the window's middle.
  return (k + static_cast<double>(kEnvelopeSteps) / 2) * static_cast<double>(step);
}

}  // namespace

ToneMeasure MeasureTone(std::span<const float> samples, double rate, double hz) {
  if (samples.size() < kBlocks * 2) return {hz, 0, 0};
  const auto coarse = std::max<std::size_t>(
      kBlocks,
      static_cast<std::size_t>(static_cast<double>(samples.size()) / (kCoarseBlockSeconds * rate)));
  double f = PhaseFrequency(samples, rate, hz, coarse);
  f = PhaseFrequency(samples, rate, f, kBlocks);
  f = PhaseFrequency(samples, rate, f, kBlocks);
  const std::size_t half = samples.size() / 2;
  const double early = PhaseFrequency(samples.first(half), rate, f, kBlocks / 2);
  const double late = PhaseFrequency(samples.subspan(half), rate, f, kBlocks / 2);
  const double half_seconds = static_cast<double>(half) / rate;
  // The amplitude over short blocks, their powers averaged: a tone that drifts across the
  // stretch stays within a block's bandwidth, and a fading one is taken at its mean power.
  const std::size_t blocks =
      std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(samples.size()) /
                                                        (kAmplitudeBlockSeconds * rate)));
  const std::size_t each = samples.size() / blocks;
  double power = 0;
  for (const auto& b : Blocks(samples, rate, f, blocks))
    power += std::norm(2.0 * b / static_cast<double>(each));
  return {f, std::sqrt(power / static_cast<double>(blocks)), (late - early) / f / half_seconds};
}

std::optional<double> RisingEdge(std::span<const float> samples, double rate, double hz) {
  return Edge(samples, rate, hz, true);
}

std::optional<double> FallingEdge(std::span<const float> samples, double rate, double hz) {
  return Edge(samples, rate, hz, false);
}

}  // namespace lunt
