// SPDX-License-Identifier: MIT
#include "tone_measure.hpp"

#include <algorithm>
#include <array>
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
// A drift is refined from each half's frequency, each measured from where the drift so far puts
// it: twice, as a first estimate may be off by more than the blocks' phase can tell at once.
constexpr std::size_t kDriftPasses = 2;
constexpr std::size_t kDriftBlocks = 4;  // in each half
// The amplitude is taken over blocks this long: a tone drifting by 1 % over a call of a few
// seconds turns less than a fifth of a cycle against the block's frequency within one.
constexpr double kAmplitudeBlockSeconds = 0.025;
// Edges are found on an envelope sampled every 2 ms, each value summed over 16 ms: short against
// the plans' shortest tone (100 ms), long enough to hear a tone under noise, and to read a plan
// tone just over 3 % away (45 Hz at 1500 Hz) that begins or ends at once beside it at less than
// half its amplitude (through 8 ms, a tone 68 Hz away reads at more, and the edge was timed where
// that tone ended).
constexpr double kEnvelopeStepSeconds = 0.002;
constexpr std::size_t kEnvelopeSteps = 8;
// A steady amplitude is taken through windows this long, half overlapping: narrow enough in
// frequency (8 Hz to the first zero) to leave out a plan tone beside the one measured, short
// enough that a slow fade stays within about 2 dB of its mean power inside one.
constexpr double kSteadySpanSeconds = 0.25;
// A tone followed from span to span stays this close to its frequency at the stretch's middle:
// the half of a 1 % drift across a call that lies on either side of its middle, and a little.
constexpr double kMostSteadyDrift = 0.006;
// The middle span is searched in steps of this share of its bin (the width its window resolves):
// the tone then lies within an eighth of a bin of a step, where a Hann window loses 0.1 dB.
constexpr double kSteadySearchStep = 0.25;
// ... after steps of this share of a bin over the whole range (a tone between two steps loses
// 1 dB at most, less than the tone's lead over what else sounds near it).
constexpr double kSteadyCoarseStep = 0.5;
// The stretch is mixed down to blocks this long (16 samples at 8000 Hz) before it is windowed:
// a tone up to 20 Hz from the mixing frequency loses 0.06 dB to a block's sum.
constexpr double kSteadyBlockSeconds = 0.002;
// An edge lies where the tone crosses half the level it holds, taken as the envelope's value
// that this share of its values stays under: the tone's own level where it fills more than a
// quarter of the stretch, while a louder burst at its frequency (a voice's harmonic passing) that
// set the top would time the edge where the tone falls under half of that, often inside it.
constexpr double kEdgeLevelShare = 0.75;
// ... and where the envelope holds at least that for a whole envelope window: noise after the
// tone rises over half its level for a moment only.
constexpr std::size_t kEdgeHeldSteps = kEnvelopeSteps;
// An edge needs a tone at least this loud (-80 dBFS) to be looked for.
constexpr double kLeastAmplitude = 1e-4;

// The product of two unit phasors, without the checks for infinities that std::complex's
// operator* makes (they cost as much as the sums they serve here).
std::complex<double> Times(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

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
      phasor = Times(phasor, turn);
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

// As PhaseFrequency, from blocks as long as `window` each weighted by it: a Hann window keeps
// the tone's mirror image (at -hz) out of short blocks, where it would bias the phase.
double WindowedPhaseFrequency(std::span<const float> samples, double rate, double hz,
                              const std::vector<double>& window) {
  const std::size_t each = window.size();
  const std::size_t blocks = samples.size() / each;
  if (blocks < 2) return hz;
  const double turn = 2 * std::numbers::pi * hz / rate;
  std::complex<double> advance = 0, previous = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::complex<double> z = 0;
    std::complex<double> phasor = std::polar(1.0, -turn * static_cast<double>(b * each));
    const std::complex<double> step = std::polar(1.0, -turn);
    for (std::size_t n = 0; n < each; ++n) {
      z += window[n] * static_cast<double>(samples[b * each + n]) * phasor;
      phasor = Times(phasor, step);
    }
    if (b > 0) advance += z * std::conj(previous);
    previous = z;
  }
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
  std::vector<double> sorted = envelope;
  const auto at_share =
      sorted.begin() +
      static_cast<std::ptrdiff_t>(kEdgeLevelShare * static_cast<double>(sorted.size() - 1));
  std::nth_element(sorted.begin(), at_share, sorted.end());
  const double level = *at_share;  // see kEdgeLevelShare
  if (level < kLeastAmplitude) return std::nullopt;
  // From the quiet side (the end, for a falling edge): the first value of the first run of
  // kEdgeHeldSteps at half the level, else the first value there at all.
  const auto index = [&](std::size_t i) { return rising ? i : envelope.size() - 1 - i; };
  std::optional<std::size_t> first_loud, run_start;
  std::size_t held = 0;
  for (std::size_t i = 0; i < envelope.size() && held < kEdgeHeldSteps; ++i) {
    if (envelope[index(i)] < level / 2) {
      held = 0;
      continue;
    }
    if (held++ == 0) run_start = index(i);
    if (!first_loud) first_loud = index(i);
  }
  const auto k = static_cast<double>(held >= kEdgeHeldSteps ? *run_start : *first_loud);
  // A window half over the tone is at half its amplitude: the edge is at the window's middle.
  return (k + static_cast<double>(kEnvelopeSteps) / 2) * static_cast<double>(step);
}

// Each fitted tone has six parameters: its amplitude's cosine and sine parts, and their change
// and its curvature across a block, which take up what error is left in the measured frequency
// and drift (even a drift of 1e-4 per second, unmodelled, leaves more than 16-bit rounding) and
// a slow fade.
constexpr std::size_t kParametersPerTone = 6;
constexpr std::size_t kMostFittedTones = 2;  // a segment sounds one tone or two together
constexpr std::size_t kMostParameters = kParametersPerTone * kMostFittedTones;
// The fit is made block by block, each block this long: an error left in the measured frequency
// or drift turns the phase little within one, so a clean tone leaves nothing but its rounding;
// a slow fade is followed too. Each block costs the fit's parameters in degrees of freedom.
constexpr double kFitBlockSeconds = 0.05;

using Matrix = std::array<std::array<double, kMostParameters>, kMostParameters>;
using Vector = std::array<double, kMostParameters>;

// Solves g x = b for a symmetric positive definite g of size n in place by Cholesky's method;
// false when g is not (the tones are not told apart over the stretch).
bool SolveInPlace(Matrix& g, Vector& b, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    double d = g[j][j];
    for (std::size_t k = 0; k < j; ++k) d -= g[j][k] * g[j][k];
    if (!(d > 0)) return false;
    g[j][j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < n; ++i) {
      double v = g[i][j];
      for (std::size_t k = 0; k < j; ++k) v -= g[i][k] * g[j][k];
      g[i][j] = v / g[j][j];
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < i; ++k) b[i] -= g[i][k] * b[k];
    b[i] /= g[i][i];
  }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t k = i + 1; k < n; ++k) b[i] -= g[k][i] * b[k];
    b[i] /= g[i][i];
  }
  return true;
}

// What the block-by-block fit of kCount tones leaves of `samples`, summed, and the fit's
// parameters in all (the count is fixed at compile time, so the sums unroll).
template <std::size_t kCount>
std::pair<double, std::size_t> FitBlocks(std::span<const float> samples, double rate,
                                         std::span<const ToneToFit> tones, std::size_t blocks) {
  constexpr std::size_t kParameters = kCount * kParametersPerTone;
  const std::size_t n = samples.size();
  const std::size_t each = n / blocks;
  // The phase of tone i, m samples from the stretch's middle, is w (m + d m^2 / 2): its
  // frequency f (1 + drift t) at t seconds from the middle.
  const double middle = static_cast<double>(n - 1) / 2;
  std::array<std::complex<double>, kCount> phasor{}, turn{}, turn_step{};
  for (std::size_t i = 0; i < kCount; ++i) {
    const double w = 2 * std::numbers::pi * tones[i].hz / rate;
    const double d = tones[i].drift_per_second / rate;
    phasor[i] = std::polar(1.0, w * (-middle + d * middle * middle / 2));
    turn[i] = std::polar(1.0, w * (1 + d * (-2 * middle + 1) / 2));
    turn_step[i] = std::polar(1.0, w * d);
  }
  double left = 0;
  std::size_t k = 0;
  for (std::size_t block = 0; block < blocks; ++block) {
    // The last block takes the samples that do not fill a block of their own.
    const std::size_t end = block + 1 == blocks ? n : k + each;
    const double half = static_cast<double>(end - k - 1) / 2;
    const double centre = static_cast<double>(k) + half;
    Matrix gram{};
    Vector projection{};
    std::array<double, kParameters> basis{};
    double energy = 0;
    for (; k < end; ++k) {
      // Time runs from -1 to 1 across the block.
      const double t = (static_cast<double>(k) - centre) / half;
      const double curve = t * t - 1.0 / 3;  // apart from the constant over the block
      for (std::size_t i = 0; i < kCount; ++i) {
        const std::complex<double> p = phasor[i];
        double* const b = basis.data() + i * kParametersPerTone;
        b[0] = p.real();
        b[1] = p.imag();
        b[2] = t * p.real();
        b[3] = t * p.imag();
        b[4] = curve * p.real();
        b[5] = curve * p.imag();
        phasor[i] = Times(p, turn[i]);
        turn[i] = Times(turn[i], turn_step[i]);
      }
      const double x = samples[k];
      energy += x * x;
      // Unrolled whole: the sums then stay in registers (the loop is most of the fit's time).
#pragma GCC unroll 12
      for (std::size_t r = 0; r < kParameters; ++r) {
        projection[r] += basis[r] * x;
#pragma GCC unroll 12
        for (std::size_t c = 0; c <= r; ++c) gram[r][c] += basis[r] * basis[c];
      }
    }
    for (std::size_t i = 0; i < kCount; ++i) {
      phasor[i] /= std::abs(phasor[i]);
      turn[i] /= std::abs(turn[i]);
    }
    Vector fitted = projection;
    double explained = 0;
    if (SolveInPlace(gram, fitted, kParameters)) {
      for (std::size_t r = 0; r < kParameters; ++r) explained += fitted[r] * projection[r];
    }
    left += std::max(energy - explained, 0.0);
  }
  return {left, blocks * kParameters};
}

}  // namespace

double ResidualPower(std::span<const float> samples, double rate,
                     std::span<const ToneToFit> tones) {
  const std::size_t count = std::min(tones.size(), kMostFittedTones);
  const std::size_t n = samples.size();
  const std::size_t blocks = std::max<std::size_t>(
      1, static_cast<std::size_t>(static_cast<double>(n) / (kFitBlockSeconds * rate)));
  if (count == 0 || n / blocks <= count * kParametersPerTone) {
    double energy = 0;
    for (const float x : samples) energy += static_cast<double>(x) * x;
    return n == 0 ? 0 : energy / static_cast<double>(n);
  }
  const auto [left, parameters] = count == 1 ? FitBlocks<1>(samples, rate, tones, blocks)
                                             : FitBlocks<2>(samples, rate, tones, blocks);
  return left / static_cast<double>(n - parameters);
}

namespace {

// The tone whose frequency `f` is known to within what kBlocks blocks tell apart.
ToneMeasure MeasuredFrom(std::span<const float> samples, double rate, double f) {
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

}  // namespace

ToneMeasure MeasureTone(std::span<const float> samples, double rate, double hz) {
  if (samples.size() < kBlocks * 2) return {hz, 0, 0};
  const auto coarse = std::max<std::size_t>(
      kBlocks,
      static_cast<std::size_t>(static_cast<double>(samples.size()) / (kCoarseBlockSeconds * rate)));
  return MeasuredFrom(samples, rate, PhaseFrequency(samples, rate, hz, coarse));
}

double RefinedDrift(std::span<const float> samples, double rate, double hz, double drift) {
  const std::size_t half = samples.size() / 2;
  const std::size_t each = half / kDriftBlocks;
  if (each < 2) return drift;
  const double half_seconds = static_cast<double>(half) / rate;
  double early = hz * (1 - drift * half_seconds / 2);
  double late = hz * (1 + drift * half_seconds / 2);
  std::vector<double> window(each);
  for (std::size_t n = 0; n < each; ++n)
    window[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(n) + 0.5) /
                                     static_cast<double>(each));
  for (std::size_t pass = 0; pass < kDriftPasses; ++pass) {
    early = WindowedPhaseFrequency(samples.first(half), rate, early, window);
    late = WindowedPhaseFrequency(samples.subspan(half), rate, late, window);
  }
  return (late - early) / hz / half_seconds;
}

namespace {

// A stretch mixed down by a frequency and summed over blocks of kSteadyBlockSeconds: the
// amplitude at any frequency near it through any window is then a sum over blocks, not samples.
class MixedDown {
 public:
  MixedDown(std::span<const float> samples, double rate, double hz)
      : each_(std::max<std::size_t>(
            1, static_cast<std::size_t>(std::lround(kSteadyBlockSeconds * rate)))),
        block_seconds_(static_cast<double>(each_) / rate),
        hz_(hz) {
    const std::size_t count = samples.size() / each_;
    blocks_.resize(count);
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
    std::complex<double> phasor = 1;
    for (std::size_t b = 0; b < count; ++b) {
      std::complex<double> sum = 0;
      for (std::size_t k = b * each_; k < (b + 1) * each_; ++k) {
        sum += static_cast<double>(samples[k]) * phasor;
        phasor = Times(phasor, step);
      }
      blocks_[b] = sum;
      // Back to unit length by a Newton step for 1 / |phasor| (no square root): the rounding of
      // one block's products leaves it within 1e-14 of 1.
      phasor *= 1.5 - 0.5 * std::norm(phasor);
    }
  }

  // Windows are `count` blocks long from here on: their Hann weights, computed once.
  void UseWindowsOf(std::size_t count) {
    window_.resize(count);
    window_sum_ = 0;
    for (std::size_t b = 0; b < count; ++b) {
      window_[b] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(b) + 0.5) /
                                        static_cast<double>(count));
      window_sum_ += window_[b];
    }
  }

  std::size_t Blocks() const { return blocks_.size(); }
  std::size_t BlocksIn(double seconds) const {
    return static_cast<std::size_t>(seconds / block_seconds_);
  }

  // The complex amplitudes at `hz[i]` of the windows of blocks from `firsts[i]`, each through
  // its Hann window in phase with the stretch's first sample. Computed up to kMostLanes at a time
  // side by side, each with its own phasor and sum in the order of one alone: the chains of phasor
  // products, one a block, then overlap instead of waiting on each other.
  void Amplitudes(std::span<const std::size_t> firsts, std::span<const double> hz,
                  std::span<std::complex<double>> out) const {
    std::size_t i = 0;
    for (; i + kMostLanes <= hz.size(); i += kMostLanes)
      AmplitudesOfLanes<kMostLanes>(firsts, hz, out, i);
    if (i + 2 <= hz.size()) {
      AmplitudesOfLanes<2>(firsts, hz, out, i);
      i += 2;
    }
    if (i < hz.size()) AmplitudesOfLanes<1>(firsts, hz, out, i);
  }

  std::complex<double> Amplitude(std::size_t first, double hz) const {
    std::complex<double> z;
    Amplitudes({&first, 1}, {&hz, 1}, {&z, 1});
    return z;
  }

  double BinHz(std::size_t count) const {
    return 1.0 / (static_cast<double>(count) * block_seconds_);
  }
  double SecondsApart(std::size_t a, std::size_t b) const {
    return (static_cast<double>(b) - static_cast<double>(a)) * block_seconds_;
  }

 private:
  static constexpr std::size_t kMostLanes = 4;

  // Amplitudes() for the kLanes frequencies from `at`.
  template <std::size_t kLanes>
  void AmplitudesOfLanes(std::span<const std::size_t> firsts, std::span<const double> hz,
                         std::span<std::complex<double>> out, std::size_t at) const {
    std::array<std::complex<double>, kLanes> phasor{}, step{}, sum{};
    std::array<std::size_t, kLanes> first{};
    for (std::size_t l = 0; l < kLanes; ++l) {
      const double turn = -2 * std::numbers::pi * (hz[at + l] - hz_) * block_seconds_;
      first[l] = firsts[at + l];
      phasor[l] = std::polar(1.0, turn * static_cast<double>(first[l]));
      step[l] = std::polar(1.0, turn);
    }
    for (std::size_t b = 0; b < window_.size(); ++b) {
      for (std::size_t l = 0; l < kLanes; ++l) {
        sum[l] += window_[b] * Times(blocks_[first[l] + b], phasor[l]);
        phasor[l] = Times(phasor[l], step[l]);
      }
    }
    for (std::size_t l = 0; l < kLanes; ++l)
      out[at + l] = 2.0 * sum[l] / (window_sum_ * static_cast<double>(each_));
  }

  std::size_t each_;
  double block_seconds_;
  double hz_;
  std::vector<std::complex<double>> blocks_;
  std::vector<double> window_;
  double window_sum_ = 0;
};

}  // namespace

SteadyTone SteadyAmplitude(std::span<const float> samples, double rate, double hz) {
  MixedDown mixed(samples, rate, hz);
  const std::size_t n = mixed.Blocks();
  const std::size_t span = std::min(n, mixed.BlocksIn(kSteadySpanSeconds));
  if (span < 2) return {};
  mixed.UseWindowsOf(span);
  const std::size_t hops = n == span ? 0 : (n - span + span / 2 - 1) / (span / 2);
  // Spans spread evenly from the stretch's start to its end.
  const auto from = [&](std::size_t h) { return hops == 0 ? 0 : h * (n - span) / hops; };
  // The tone is taken where it is loudest in the middle span, within kMostSteadyDrift of `hz`
  // (the measure may be pulled off by louder sound beside the tone). From there outwards, each
  // span's frequency follows the phase the tone advanced by from the span before, within
  // kMostSteadyDrift of where it was found.
  const std::size_t middle = hops / 2;
  double found = hz;
  double power = 0;
  std::complex<double> at_found = 0;
  std::vector<double> trials;
  std::vector<std::complex<double>> amplitudes;
  const auto search = [&](double low, double high, double step) {
    const double centre = found;
    trials.clear();
    for (double f = centre + low; f <= centre + high; f += step) trials.push_back(f);
    const std::vector<std::size_t> firsts(trials.size(), from(middle));
    amplitudes.resize(trials.size());
    mixed.Amplitudes(firsts, trials, amplitudes);
    for (std::size_t i = 0; i < trials.size(); ++i) {
      const double p = std::norm(amplitudes[i]);
      if (p > power) {
        power = p;
        found = trials[i];
        at_found = amplitudes[i];
      }
    }
  };
  // Coarse steps over the range, then fine ones around the loudest.
  const double coarse = mixed.BinHz(span) * kSteadyCoarseStep;
  const double fine = mixed.BinHz(span) * kSteadySearchStep;
  search(-hz * kMostSteadyDrift, hz * kMostSteadyDrift, coarse);
  search(-coarse + fine, coarse - fine, fine);
  if (power == 0) at_found = mixed.Amplitude(from(middle), found);
  // Both ways out from the middle side by side, each span's power kept to be summed in order:
  // earlier spans first, then later ones.
  struct Walk {
    std::size_t h;
    std::size_t end;
    int direction;
    double f;
    std::complex<double> before;
    std::vector<double> powers;
  };
  std::array<Walk, 2> walks{Walk{middle, 0, -1, found, at_found, {}},
                            Walk{middle, hops, 1, found, at_found, {}}};
  std::array<std::size_t, 2> firsts{};
  std::array<double, 2> at{};
  std::array<std::complex<double>, 2> z{};
  std::array<std::size_t, 2> previous{};
  std::array<Walk*, 2> going{};
  while (true) {
    std::size_t count = 0;
    for (Walk& w : walks) {
      if (w.h == w.end) continue;
      previous[count] = w.h;
      w.h = w.direction < 0 ? w.h - 1 : w.h + 1;
      firsts[count] = from(w.h);
      at[count] = w.f;
      going[count++] = &w;
    }
    if (count == 0) break;
    const std::span<const std::size_t> lanes_from(firsts.data(), count);
    mixed.Amplitudes(lanes_from, {at.data(), count}, {z.data(), count});
    for (std::size_t i = 0; i < count; ++i) {
      Walk& w = *going[i];
      const double apart = mixed.SecondsApart(from(previous[i]), from(w.h));
      w.f = std::clamp(w.f + std::arg(z[i] * std::conj(w.before)) / (2 * std::numbers::pi * apart),
                       found * (1 - kMostSteadyDrift), found * (1 + kMostSteadyDrift));
      at[i] = w.f;
    }
    mixed.Amplitudes(lanes_from, {at.data(), count}, {z.data(), count});
    for (std::size_t i = 0; i < count; ++i) {
      going[i]->before = z[i];
      going[i]->powers.push_back(std::norm(z[i]));
    }
  }
  double least = power;
  for (const Walk& w : walks) {
    for (const double p : w.powers) {
      power += p;
      least = std::min(least, p);
    }
  }
  return {std::sqrt(power / static_cast<double>(hops + 1)), std::sqrt(least)};
}

ToneMeasure MeasureSteadyTone(std::span<const float> samples, double rate, double hz,
                              double range) {
  MixedDown mixed(samples, rate, hz);
  const std::size_t n = mixed.Blocks();
  const std::size_t span = std::min(n, mixed.BlocksIn(kSteadySpanSeconds));
  if (span < 2 || samples.size() < kBlocks * 2) return {hz, 0, 0};
  mixed.UseWindowsOf(span);
  const std::size_t hops = n == span ? 0 : (n - span + span / 2 - 1) / (span / 2);
  const auto from = [&](std::size_t h) { return hops == 0 ? 0 : h * (n - span) / hops; };
  // The power at `f` summed over the spans: a steady tone adds up in every one, while a voice's
  // harmonic gliding past the frequency stays in few.
  const auto power_at = [&](double f) {
    double power = 0;
    for (std::size_t h = 0; h <= hops; ++h) power += std::norm(mixed.Amplitude(from(h), f));
    return power;
  };
  double found = hz;
  double loudest = -1;
  const auto search = [&](double low, double high, double step) {
    const double centre = found;
    for (double f = centre + low; f <= centre + high; f += step) {
      if (const double p = power_at(f); p > loudest) {
        loudest = p;
        found = f;
      }
    }
  };
  const double coarse = mixed.BinHz(span) * kSteadyCoarseStep;
  const double fine = mixed.BinHz(span) * kSteadySearchStep;
  search(-hz * range, hz * range, coarse);
  search(-coarse + fine, coarse - fine, fine);
  return MeasuredFrom(samples, rate, found);
}

std::complex<double> WindowedAmplitude(std::span<const float> stretch, double rate, double from,
                                       double hz) {
  const double n = static_cast<double>(stretch.size());
  // The tone's phasor and the window's cosine advance by one turn a sample, from their
  // values at the stretch's first sample (a stretch is short: the error stays far under 1e-9).
  const double turn = 2 * std::numbers::pi * hz / rate;
  std::complex<double> phasor = std::polar(1.0, -turn * std::floor(from));
  const std::complex<double> step = std::polar(1.0, -turn);
  std::complex<double> window = std::polar(1.0, std::numbers::pi / n);
  const std::complex<double> window_step = std::polar(1.0, 2 * std::numbers::pi / n);
  std::complex<double> sum = 0;
  double weights = 0;
  for (const float x : stretch) {
    const double w = 0.5 - 0.5 * window.real();
    sum += w * static_cast<double>(x) * phasor;
    weights += w;
    phasor = Times(phasor, step);
    window = Times(window, window_step);
  }
  return 2.0 * sum / weights;
}

std::optional<double> RisingEdge(std::span<const float> samples, double rate, double hz) {
  return Edge(samples, rate, hz, true);
}

std::optional<double> FallingEdge(std::span<const float> samples, double rate, double hz) {
  return Edge(samples, rate, hz, false);
}

}  // namespace lunt
