// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace lunt {

// The four signalling plans, numbered as the window's mode buttons are.
inline constexpr std::int32_t ModeDtiv = 1;
inline constexpr std::int32_t ModeSip2 = 2;
inline constexpr std::int32_t ModeSip1 = 3;
inline constexpr std::int32_t ModeLunt = 4;

}  // namespace lunt
