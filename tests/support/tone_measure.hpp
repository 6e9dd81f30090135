// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// Measuring a stretch of samples as an instrument would: the frequency of its strongest
// component near a guess, by the spectrum's magnitude (single-bin DFT, Goertzel's sum) on a fine
// grid with a parabola through the peak.
namespace lunt::test {

inline double Magnitude(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t end,
                        double hz, double rate = 8000) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t n = begin; n < end; ++n) {
    const double s0 = s[n] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

// The frequency of the peak within guess ± span.
inline double PeakFrequency(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t end,
                            double guess, double span) {
  const double step = span / 200;
  double best = guess - span, best_m = -1;
  for (double f = guess - span; f <= guess + span; f += step) {
    const double m = Magnitude(s, begin, end, f);
    if (m > best_m) {
      best_m = m;
      best = f;
    }
  }
  const double a = Magnitude(s, begin, end, best - step);
  const double c = Magnitude(s, begin, end, best + step);
  const double denominator = a - 2 * best_m + c;
  return denominator == 0 ? best : best + step * 0.5 * (a - c) / denominator;
}

}  // namespace lunt::test
