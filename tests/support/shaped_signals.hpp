// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "expected_signals.hpp"

// Signals shaped for a tolerance test, computed from their definition in extended precision:
// every frequency times 1 + percent/100, every value times 10^(dB/20), then one rounding to the
// nearest sample (an exact half to the even neighbour).
namespace lunt::test {

struct Shape {
  long double detune_percent = 0;
  long double level_db = 0;
};

// One stretch of a signal: `hz` sounding together (one tone at 0.75 of full scale, two at 0.375
// each, none: silence) for `samples` samples, the sample index starting at `first_index`.
struct Stretch {
  std::vector<std::int32_t> hz;
  std::int32_t samples = 0;
  std::int32_t first_index = 1;
};

// The value sample i rounds from, in steps of one LSB.
inline long double ExactValue(const std::vector<std::int32_t>& hz, std::int32_t i, Shape shape) {
  constexpr long double kPi = 3.141592653589793238462643383279502884L;
  const long double scale = 1.0L + shape.detune_percent / 100.0L;
  const long double level = std::pow(10.0L, shape.level_db / 20.0L);
  const long double amplitude = hz.size() == 1 ? 0.75L : 0.375L;
  long double v = 0;
  for (const std::int32_t f : hz) v += amplitude * std::sin(2.0L * kPi * f * scale * i / 8000.0L);
  return v * level * 32767.0L;
}

using ExactValues = std::vector<long double>;

inline ExactValues Exact(const std::vector<Stretch>& stretches, Shape shape = {}) {
  ExactValues values;
  for (const Stretch& s : stretches) {
    for (std::int32_t n = 0; n < s.samples; ++n)
      values.push_back(ExactValue(s.hz, s.first_index + n, shape));
  }
  return values;
}

// The stretches of the three kinds of signal: two tones with one index running across the
// switch (the second from index `switch_at` on), tones sounding together over one index, and a
// run in which every tone starts afresh at index 1.
inline std::vector<Stretch> TwoToneStretches(std::int32_t f1, std::int32_t f2, std::int32_t total,
                                             std::int32_t switch_at) {
  return {{{f1}, switch_at - 1, 1}, {{f2}, total - switch_at + 1, switch_at}};
}
inline std::vector<Stretch> SteadyStretches(std::vector<std::int32_t> hz, std::int32_t total) {
  return {{std::move(hz), total, 1}};
}
inline std::vector<Stretch> RunStretches(const std::vector<std::int32_t>& tones,
                                         std::int32_t first_samples, std::int32_t each_samples) {
  std::vector<Stretch> run = {{{tones.front()}, first_samples, 1}};
  for (std::size_t t = 1; t < tones.size(); ++t) run.push_back({{tones[t]}, each_samples, 1});
  return run;
}

// The samples themselves, each value rounded to the nearest (an exact half to the even one).
inline Samples Rounded(const ExactValues& exact) {
  Samples samples;
  for (const long double v : exact) samples.push_back(static_cast<std::int16_t>(std::nearbyint(v)));
  return samples;
}

// The engine computes in double precision, so where the exact value lies this close to a half
// either neighbour is the right rounding (the two precisions differ by far less: about 1e-6 LSB
// at the longest signal's last index). A rounding fault is off by up to half an LSB.
inline constexpr long double kRoundingMargin = 1e-4L;

// Empty when every sample is its exact value rounded once, else where and how it is not.
inline std::string CheckRoundedOnce(const ExactValues& exact, const Samples& samples) {
  if (samples.size() != exact.size()) {
    return std::to_string(samples.size()) + " samples, not " + std::to_string(exact.size());
  }
  for (std::size_t n = 0; n < exact.size(); ++n) {
    const long double v = exact[n];
    const long double rounded = std::nearbyint(v);
    const long double off = std::abs(std::abs(v - std::trunc(v)) - 0.5L);
    const bool either = off < kRoundingMargin;
    const bool right =
        samples[n] == rounded || (either && std::abs(samples[n] - v) < 0.5L + kRoundingMargin);
    if (!right) {
      return "sample " + std::to_string(n) + " is " + std::to_string(samples[n]) + ", not " +
             std::to_string(static_cast<long long>(rounded)) + " (exact " +
             std::to_string(static_cast<double>(v)) + ")";
    }
  }
  return {};
}

// The detune steps a sweep names on standard error ("detune +1.00 %"), in their order.
inline std::vector<double> NamedSteps(const std::string& err) {
  std::vector<double> steps;
  const std::regex step("detune ([-+][0-9]+\\.[0-9]+) %");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), step); it != std::sregex_iterator();
       ++it) {
    steps.push_back(std::stod((*it)[1]));
  }
  return steps;
}

}  // namespace lunt::test
