// SPDX-License-Identifier: MIT
// clang-format off
#include <windows.h>
// clang-format on

#include "system_colours.hpp"

namespace lunt::ui {

// The platform's own table; a COLORREF is 0x00BBGGRR, as TColor.
TColor GetSysColor(int index) {
  constexpr int kLastIndex = 24;
  if (index < 0 || index > kLastIndex) return 0;
  return static_cast<TColor>(::GetSysColor(index));
}

}  // namespace lunt::ui
