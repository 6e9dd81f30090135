// SPDX-License-Identifier: MIT
// The steady amplitude of a tone and its edges against the tone the test generates: what a sent
// tone keeps through long windows, what sound beside a plan frequency does not, and where a tone
// starts and stops beside another.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "tone_measure.hpp"

namespace {

constexpr double kRate = 8000;

// `seconds` of the sum of `parts` at 8000 Hz: each gives a sample's value from the time.
std::vector<float> Generated(double seconds,
                             const std::vector<std::function<double(double)>>& parts,
                             double noise_power = 0) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
  std::mt19937 random(1224);
  std::normal_distribution<double> noise(0.0, std::sqrt(noise_power));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    double value = noise_power > 0 ? noise(random) : 0;
    for (const auto& part : parts) value += part(t);
    samples[n] = static_cast<float>(value);
  }
  return samples;
}

// A tone of `amplitude` starting at `hz` whose frequency moves linearly by `drift` (a fraction)
// over `seconds`, and its level in dB from `fade_db(t)`.
std::function<double(double)> Tone(double hz, double amplitude, double drift = 0,
                                   double seconds = 1,
                                   std::function<double(double)> fade_db = nullptr) {
  return [=](double t) {
    // The phase is the integral of hz (1 + drift t / seconds).
    const double phase = 2 * std::numbers::pi * hz * (t + drift * t * t / (2 * seconds));
    const double gain = fade_db ? std::pow(10.0, fade_db(t) / 20) : 1;
    return amplitude * gain * std::sin(phase);
  };
}

// Measured where MeasureTone puts the tone's frequency at the stretch's middle.
double SteadyAt(const std::vector<float>& samples, double hz) {
  return lunt::SteadyAmplitude(samples, kRate, hz).amplitude;
}

// A fade 20 dB deep at 1 Hz, as a raised cosine in dB.
double Fade(double t) {
  return -20 * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * t));
}

// The root mean square of the tone's envelope over the stretch, as block powers average it.
double RmsAmplitude(double amplitude, double seconds,
                    const std::function<double(double)>& fade_db) {
  double sum = 0;
  const auto n = static_cast<std::size_t>(seconds * kRate);
  for (std::size_t i = 0; i < n; ++i) {
    const double gain = std::pow(10.0, fade_db(static_cast<double>(i) / kRate) / 20);
    sum += gain * gain;
  }
  return amplitude * std::sqrt(sum / static_cast<double>(n));
}

TEST(SteadyAmplitude, ASentToneKeepsItsAmplitudeDriftingFadingOrUnderNoise) {
  // Within this of the tone's own amplitude: a Hann window a quarter of a bin off loses 0.1 dB,
  // a fade changes within a window by a few dB, noise at -6 dB SNR adds 0.2 dB in a window's band.
  constexpr double kToleranceDb = 1.5;
  constexpr double kAmplitude = 0.1;
  // A tone at 0 dB SNR over the 4 kHz band: its power A^2 / 2 is the noise's.
  constexpr double kNoiseAtMinus6Db = kAmplitude * kAmplitude / 2 * 4;
  const struct {
    const char* what;
    double seconds;
    std::vector<float> samples;
    double hz;  // at the stretch's middle
    double expected;
  } cases[] = {
      {"steady 1400 Hz, 2.5 s", 2.5, Generated(2.5, {Tone(1400, kAmplitude)}), 1400, kAmplitude},
      {"3100 Hz drifting 1 % over 2.5 s", 2.5, Generated(2.5, {Tone(3100, kAmplitude, 0.01, 2.5)}),
       3100 * 1.005, kAmplitude},
      {"2227 Hz drifting 1 % over 0.1 s", 0.1, Generated(0.1, {Tone(2227, kAmplitude, 0.01, 0.1)}),
       2227 * 1.005, kAmplitude},
      {"316 Hz, a 20 dB fade at 1 Hz over 1.6 s", 1.6,
       Generated(1.6, {Tone(316, kAmplitude, 0, 1.6, Fade)}), 316,
       RmsAmplitude(kAmplitude, 1.6, Fade)},
      {"1581 Hz measured 0.5 % off, beside 1649 Hz as loud", 0.25,
       Generated(0.25, {Tone(1581, kAmplitude), Tone(1649, kAmplitude)}), 1581 * 1.005, kAmplitude},
      {"795 Hz in white noise at -6 dB SNR", 0.8,
       Generated(0.8, {Tone(795, kAmplitude)}, kNoiseAtMinus6Db), 795, kAmplitude},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(20 * std::log10(SteadyAt(c.samples, c.hz) / c.expected), 0.0, kToleranceDb);
  }
}

TEST(SteadyAmplitude, SoundWhosePhaseWandersAtTheFrequencyAveragesOut) {
  // A tenth of the amplitude (-20 dB) at most: far under what short blocks take from such sound
  // (through 25 ms blocks the skirt of a tone 90 Hz away reads some -20 dB of that tone).
  constexpr double kMostShare = 0.1;
  constexpr double kAmplitude = 0.1;
  // A sweep from 300 to 3400 Hz and back once a second, as loud as the tone.
  const auto sweep = [](double t) {
    const double cycle = std::fmod(t, 1.0);
    // The phase of a frequency rising linearly from 300 to 3400 Hz over the first half second
    // and falling back over the second.
    const double rate = (3400.0 - 300) / 0.5;
    const double up = std::min(cycle, 0.5);
    const double down = std::max(cycle - 0.5, 0.0);
    const double phase = 300 * up + rate * up * up / 2 + 3400 * down - rate * down * down / 2;
    return kAmplitude * std::sin(2 * std::numbers::pi * phase);
  };
  const struct {
    const char* what;
    std::vector<float> samples;
    double hz;
  } cases[] = {
      {"1491 Hz beside a 1581 Hz tone", Generated(0.25, {Tone(1581, kAmplitude)}), 1491},
      {"1491 Hz, a sweep passing through", Generated(0.25, {sweep}), 1491},
      {"1491 Hz beside 1581 Hz, a sweep passing through",
       Generated(0.25, {Tone(1581, kAmplitude), sweep}), 1491},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(SteadyAt(c.samples, c.hz), kMostShare * kAmplitude);
  }
}

// The weakest window tells a tone that sounds throughout a stretch from one that stops in it:
// a tone hidden under louder sound goes on there, a stretch over the gap between two calls
// holds nothing in part of it.
TEST(SteadyAmplitude, TheWeakestWindowShowsWhereTheToneStops) {
  constexpr double kAmplitude = 0.1;
  const auto until = [](double end) {
    return [=](double t) { return t < end ? 0.0 : -200.0; };  // in dB: silence after `end`
  };
  const struct {
    const char* what;
    std::vector<float> samples;
    double least_from, least_to;  // of the tone's amplitude
  } cases[] = {
      {"1215 Hz for 1.6 s", Generated(1.6, {Tone(1215, kAmplitude)}), 0.9, 1.1},
      {"1215 Hz for 1.6 s under white noise at -6 dB SNR",
       Generated(1.6, {Tone(1215, kAmplitude)}, kAmplitude * kAmplitude / 2 * 4), 0.8, 1.2},
      {"1215 Hz for 0.8 s of 1.6 s", Generated(1.6, {Tone(1215, kAmplitude, 0, 1.6, until(0.8))}),
       0, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const lunt::SteadyTone steady = lunt::SteadyAmplitude(c.samples, kRate, 1215);
    EXPECT_GE(steady.least, c.least_from * kAmplitude);
    EXPECT_LE(steady.least, c.least_to * kAmplitude);
  }
}

// A louder sound within a few tens of hertz of a tone, gliding as a voice's harmonic does, pulls
// short blocks' measure of the tone's frequency off it; through long windows the tone is found
// where it was sent. 316 Hz is the lowest plan tone, where a voice's harmonics lie thickest.
TEST(MeasureSteadyTone, FindsTheToneBesideALouderGlidingOne) {
  constexpr double kHz = 316, kSeconds = 0.8;
  constexpr double kRange = 0.006;      // as the decoder searches around a clock
  constexpr double kToleranceHz = 0.1;  // the phase over long blocks, with a neighbour
  constexpr double kPulledHz = 1;       // what short blocks are off by, at the least
  const struct {
    const char* what;
    double glide_from, glide_to, relative;  // Hz, and amplitude against the tone's
  } cases[] = {
      {"12-30 Hz above, twice as loud", 328, 346, 2},
      {"10-25 Hz below, 1.5 times as loud", 306, 291, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto samples = Generated(
        kSeconds, {Tone(kHz, 0.1),
                   Tone(c.glide_from, 0.1 * c.relative, c.glide_to / c.glide_from - 1, kSeconds)});
    // The fixture shows the fault it is for.
    EXPECT_GT(std::abs(lunt::MeasureTone(samples, kRate, kHz).hz - kHz), kPulledHz);
    const lunt::ToneMeasure steady = lunt::MeasureSteadyTone(samples, kRate, kHz * 1.004, kRange);
    EXPECT_NEAR(steady.hz, kHz, kToleranceHz);
  }
}

constexpr double kEdgeAmplitude = 0.5;

// `first` for `seconds`, then `second` for as long (nullopt: silence), each a whole sine of
// kEdgeAmplitude (1.0: full scale).
std::vector<float> OneThenAnother(std::optional<double> first, std::optional<double> second,
                                  double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(2 * seconds * kRate));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    const std::optional<double> hz = t < seconds ? first : second;
    samples[n] =
        hz ? static_cast<float>(kEdgeAmplitude * std::sin(2 * std::numbers::pi * *hz * t)) : 0.0f;
  }
  return samples;
}

// A tone's edge is where it starts or stops, whatever sounds beside it: silence, or at once
// another plan tone as loud just over 3 % away (two plans' tones closer than that sound as one
// to the frames and are not timed apart). Through 8 ms windows a tone 68 Hz away reads at more
// than half the tone's amplitude, and an edge was timed where that one ended or began.
TEST(ToneEdges, AreTimedWhereTheToneStartsAndStopsBesideSilenceOrANeighbour) {
  // Beside silence the half-amplitude point lies within an envelope step (2 ms) of the switch;
  // a neighbour's leakage through the window, beating with the tone as it rises or falls, moves
  // it by a few ms more.
  constexpr double kToleranceSeconds = 0.008;
  constexpr double kSwitchSeconds = 0.1;
  const struct {
    const char* what;
    double hz;
    std::optional<double> neighbour;
  } cases[] = {
      {"1479 Hz and silence", 1479, std::nullopt},
      {"1479 Hz and 1547 Hz (68 Hz above)", 1479, 1547},
      {"1547 Hz and 1479 Hz (68 Hz below)", 1547, 1479},
      {"1470 Hz and 1411 Hz (59 Hz below)", 1470, 1411},
      {"1500 Hz and 1546 Hz (3.1 % above)", 1500, 1546},
      {"316 Hz and 430 Hz", 316, 430},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> falls =
        lunt::FallingEdge(OneThenAnother(c.hz, c.neighbour, kSwitchSeconds), kRate, c.hz);
    ASSERT_TRUE(falls.has_value());
    EXPECT_NEAR(*falls / kRate, kSwitchSeconds, kToleranceSeconds) << "falling";
    const std::optional<double> rises =
        lunt::RisingEdge(OneThenAnother(c.neighbour, c.hz, kSwitchSeconds), kRate, c.hz);
    ASSERT_TRUE(rises.has_value());
    EXPECT_NEAR(*rises / kRate, kSwitchSeconds, kToleranceSeconds) << "rising";
  }
}

// Sound at a tone's frequency for a moment does not move its edge: a voice passing over it,
// louder than the tone inside it, or a blip of noise after it ends. The edge is still timed where
// the tone itself starts or stops, not where it falls under half of a louder burst, nor at a blip
// too short to hold half the tone's level through a 16 ms window. The stretch is as the decoder
// takes one around an edge: 0.128 s on the tone's side, 0.064 s on the other.
TEST(ToneEdges, AreTimedByTheToneNotByABriefBurstAtItsFrequency) {
  constexpr double kToleranceSeconds = 0.008;
  constexpr double kHz = 316, kAmplitude = 0.1;
  constexpr double kToneSeconds = 0.128, kOtherSeconds = 0.064;
  const struct {
    const char* what;
    double from_edge;  // where the burst begins, past the edge into the tone (negative: outside)
    double seconds, relative;  // its length, and its amplitude against the tone's
    bool raised_cosine;        // else flat
  } cases[] = {
      {"24 ms twice as loud under a raised cosine, 40 ms inside", 0.064, 0.024, 2, true},
      {"8 ms half as loud again, 38 ms outside", -0.038, 0.008, 1.5, false},
  };
  const auto tone_between = [&](double from, double to) {
    return [=](double t) {
      return t >= from && t < to ? kAmplitude * std::sin(2 * std::numbers::pi * kHz * t) : 0.0;
    };
  };
  const double total = kToneSeconds + kOtherSeconds;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto burst_at = [&](double from) {
      return [=](double t) {
        if (t < from || t >= from + c.seconds) return 0.0;
        const double shape =
            c.raised_cosine ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (t - from) / c.seconds)
                            : 1.0;
        return c.relative * kAmplitude * shape * std::sin(2 * std::numbers::pi * kHz * t);
      };
    };
    // The tone first, then silence: it falls at kToneSeconds.
    const auto falling =
        Generated(total, {tone_between(0, kToneSeconds), burst_at(kToneSeconds - c.from_edge)});
    const std::optional<double> falls = lunt::FallingEdge(falling, kRate, kHz);
    ASSERT_TRUE(falls.has_value());
    EXPECT_NEAR(*falls / kRate, kToneSeconds, kToleranceSeconds) << "falling";
    // Silence first, then the tone: it rises at kOtherSeconds.
    const auto rising = Generated(total, {tone_between(kOtherSeconds, total),
                                          burst_at(kOtherSeconds + c.from_edge - c.seconds)});
    const std::optional<double> rises = lunt::RisingEdge(rising, kRate, kHz);
    ASSERT_TRUE(rises.has_value());
    EXPECT_NEAR(*rises / kRate, kOtherSeconds, kToleranceSeconds) << "rising";
  }
}

}  // namespace
