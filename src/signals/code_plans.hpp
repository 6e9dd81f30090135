// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

namespace lunt {

// Tone numbers and frequencies of a code button in the plan of a mode (2, 3 or 4).
struct CodeButtonPlan {
  std::int32_t first_number;
  std::int32_t second_number;
  std::int32_t first_freq;
  std::int32_t second_freq;
};

// Empty when the mode has no code buttons, k is outside 1..30, or the button is absent.
std::optional<CodeButtonPlan> CodeButton(std::int32_t mode, std::int32_t k);

// Frequencies of the DTIV grid button with this Tag (11*(n-1) + (m-1), 0..120).
struct GridTones {
  std::int32_t first_freq;
  std::int32_t second_freq;
};
std::optional<GridTones> GridButton(std::int32_t tag);

inline constexpr std::int32_t GridTag(std::int32_t column, std::int32_t row) {
  return 11 * (column - 1) + (row - 1);
}

}  // namespace lunt
