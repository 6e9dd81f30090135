// SPDX-License-Identifier: MIT
#pragma once

#include "tcolor.hpp"

namespace lunt::ui {

// The plain colour of a system colour index 0..24 (0 outside): the application palette's where
// one of its roles means the same, the classic defaults otherwise.
TColor GetSysColor(int index);
// Any colour made plain.
inline TColor ResolveSysColor(TColor c) {
  return ResolveSysColor(c, GetSysColor);
}

}  // namespace lunt::ui
