// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace lunt::ui {

// A colour as the window's tables give it: 0x00BBGGRR, red in the low byte; 0xFF0000nn names the
// system colour with index nn.
using TColor = std::uint32_t;

inline constexpr TColor Rgb(int r, int g, int b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
inline constexpr int RedOf(TColor c) {
  return static_cast<int>(c & 0xFF);
}
inline constexpr int GreenOf(TColor c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(TColor c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clBtnShadow = 0xFF000010;
inline constexpr TColor clBtnHighlight = 0xFF000014;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clWhite = 0xFFFFFF;

// A system colour (0xFF000000..0xFF000018) made plain by `system`, the host's table of the
// plain colours of the indices 0..24; any other value as it is.
inline TColor ResolveSysColor(TColor c, TColor (*system)(int index)) {
  constexpr TColor kFirst = 0xFF000000;
  constexpr TColor kLast = 0xFF000018;
  return c >= kFirst && c <= kLast ? system(static_cast<int>(c - kFirst)) : c;
}

}  // namespace lunt::ui
