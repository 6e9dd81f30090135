// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

#include "form_layout.hpp"

// The layout is in pixels of a screen of 96 DPI. On a screen of another DPI (the window's
// monitor's: the program is per-monitor aware) every edge goes where its scaled position falls,
// so that neighbours stay adjacent, and every look is drawn as the Qt host draws it at a device
// pixel ratio: composed in layout pixels, enlarged by whole pixels, its text drawn over it at
// the enlarged size, then, at a scale between two whole ones (150 %), reduced smoothly.
namespace lunt::ui {

inline constexpr int kLayoutDpi = 96;

inline int ScaledEdge(int at, int dpi) {
  return MulDiv(at, dpi, kLayoutDpi);
}
inline RECT ScaledRect(const form::Box& box, int dpi) {
  return {ScaledEdge(box.left, dpi), ScaledEdge(box.top, dpi),
          ScaledEdge(box.left + box.width, dpi), ScaledEdge(box.top + box.height, dpi)};
}
// The whole scale a look is enlarged to: the next one at or above the DPI's.
inline int WholeScale(int dpi) {
  return (dpi + kLayoutDpi - 1) / kLayoutDpi;
}
// The DPI a window is drawn at; the layout's where the system tells none.
inline int DpiOf(HWND hwnd) {
  const UINT dpi = hwnd == nullptr ? 0 : GetDpiForWindow(hwnd);
  return dpi == 0 ? kLayoutDpi : static_cast<int>(dpi);
}
// Places a child window at its layout box, scaled to its parent's DPI.
inline void PlaceScaled(HWND hwnd, const form::Box& box) {
  const RECT r = ScaledRect(box, DpiOf(GetParent(hwnd)));
  MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace lunt::ui
