// SPDX-License-Identifier: MIT
#pragma once

#include <complex>
#include <optional>
#include <span>

namespace lunt {

// One tone measured over a stretch of input known to hold it.
struct ToneMeasure {
  double hz = 0;
  double amplitude = 0;  // 1.0: a full-scale sine
  // The change of its frequency across the stretch, as a fraction per second.
  double drift_per_second = 0;
};

// The tone near `hz` (within a few percent) in `samples`: its frequency from the advance of its
// phase block by block, precise to a small fraction of a hertz.
ToneMeasure MeasureTone(std::span<const float> samples, double rate, double hz);

// As MeasureTone, for the tone within `range` (a fraction) of `hz` that sounds loudest through
// long windows along `samples` (as SteadyAmplitude takes them): short blocks hear what else
// sounds within some 50 Hz of the tone, and louder sound there (a voice's harmonics) pulls their
// measure off the tone, while long windows part the two.
ToneMeasure MeasureSteadyTone(std::span<const float> samples, double rate, double hz, double range);

// The drift of the tone at `hz` (its frequency at the middle of `samples`), refined from a first
// estimate `drift` that may be off by half of it.
double RefinedDrift(std::span<const float> samples, double rate, double hz, double drift);

// A tone of `samples` to fit: its frequency at their middle and its drift.
struct ToneToFit {
  double hz = 0;
  double drift_per_second = 0;
};

// The mean power of what is left of `samples` once `tones` are taken out by a least-squares fit
// of each (amplitude and phase, and their change across the stretch) along its drifting
// frequency, the fit's degrees of freedom taken into account: the power of the noise.
double ResidualPower(std::span<const float> samples, double rate, std::span<const ToneToFit> tones);

// The amplitude of the tone at `hz` (its frequency at the middle of `samples`) through Hann
// windows a quarter of a second long along the stretch, their powers averaged, each window's
// frequency following the tone's phase from the one before: what of the tone keeps its phase
// for that long. A sent tone measures there as it does over short blocks (MeasureTone), drifting
// or not, while the skirt of a louder tone beside it and a sweep passing through it average out.
struct SteadyTone {
  double amplitude = 0;  // over the whole stretch
  double least = 0;      // in the window where it is weakest
};
SteadyTone SteadyAmplitude(std::span<const float> samples, double rate, double hz);

// The complex amplitude at `hz` of a stretch of input that begins at sample `from`, through a
// Hann window over the stretch.
std::complex<double> WindowedAmplitude(std::span<const float> stretch, double rate, double from,
                                       double hz);

// Where the tone at `hz` rises to (falls from) half the amplitude it holds in `samples` (in more
// than a quarter of them), in samples from their start; nothing when it is not there.
std::optional<double> RisingEdge(std::span<const float> samples, double rate, double hz);
std::optional<double> FallingEdge(std::span<const float> samples, double rate, double hz);

}  // namespace lunt
