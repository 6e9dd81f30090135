// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstdint>

// An independent evaluation of the sample formula in extended precision, for comparing the
// engine's samples against.
namespace lunt::test {

inline std::int16_t ReferenceSample(std::int32_t f1, std::int32_t f2, std::int32_t i) {
  constexpr long double kPi = 3.141592653589793238462643383279502884L;
  const auto s = [&](std::int32_t f) { return std::sin(2.0L * kPi * f * i / 8000.0L); };
  const long double v = f2 == 0 ? 0.75L * s(f1) : 0.375L * s(f1) + 0.375L * s(f2);
  return static_cast<std::int16_t>(std::nearbyint(v * 32767.0L));
}

inline std::int16_t ReferenceSample(std::int32_t f, std::int32_t i) {
  return ReferenceSample(f, 0, i);
}

}  // namespace lunt::test
