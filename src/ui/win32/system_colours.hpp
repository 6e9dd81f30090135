// SPDX-License-Identifier: MIT
#pragma once

#include "tcolor.hpp"

namespace lunt::ui {

// The plain colour of a system colour index 0..24 (0 outside), from the system's own table.
TColor GetSysColor(int index);
// Any colour made plain.
inline TColor ResolveSysColor(TColor c) {
  return ResolveSysColor(c, GetSysColor);
}

}  // namespace lunt::ui
