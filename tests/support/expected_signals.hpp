// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "tone_reference.hpp"

// Expected signals written from the signalling plans' own descriptions, sample by sample with
// the extended-precision reference formula.
namespace lunt::test {

using Samples = std::vector<std::int16_t>;

// f1 for samples 1..switch_at-1, then f2 up to `total`, one index across the change.
inline Samples TwoToneSignal(std::int32_t f1, std::int32_t f2, std::int32_t total,
                             std::int32_t switch_at) {
  Samples s;
  for (std::int32_t i = 1; i <= total; ++i)
    s.push_back(ReferenceSample(i < switch_at ? f1 : f2, i));
  return s;
}

// Two tones together (or one when f2 is 0) for `total` samples.
inline Samples SteadySignal(std::int32_t f1, std::int32_t f2, std::int32_t total) {
  Samples s;
  for (std::int32_t i = 1; i <= total; ++i) s.push_back(ReferenceSample(f1, f2, i));
  return s;
}

// 430 Hz for 6400 samples, then each tone for 12800 samples, each starting afresh.
inline Samples CircularSignal(const std::vector<std::int32_t>& tones) {
  Samples s;
  for (std::int32_t i = 1; i <= 6400; ++i) s.push_back(ReferenceSample(430, i));
  for (const std::int32_t f : tones) {
    for (std::int32_t i = 1; i <= 12800; ++i) s.push_back(ReferenceSample(f, i));
  }
  return s;
}

inline Samples FromBytes(const std::vector<std::uint8_t>& bytes) {
  Samples s(bytes.size() / 2);
  for (std::size_t n = 0; n < s.size(); ++n) {
    s[n] = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8)));
  }
  return s;
}

}  // namespace lunt::test
