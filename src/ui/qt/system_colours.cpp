// SPDX-License-Identifier: MIT
#include <QGuiApplication>
#include <QPalette>
#include <array>

#include "qt_pixels.hpp"
#include "system_colours.hpp"

namespace lunt::ui {
namespace {

// Classic defaults of the 25 indices (scroll bar .. info background).
constexpr std::array<TColor, 25> kClassic = {
    Rgb(200, 200, 200), Rgb(0, 0, 0),       Rgb(153, 180, 209), Rgb(191, 205, 219),
    Rgb(240, 240, 240), Rgb(255, 255, 255), Rgb(100, 100, 100), Rgb(0, 0, 0),
    Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(180, 180, 180), Rgb(244, 247, 252),
    Rgb(171, 171, 171), Rgb(0, 120, 215),   Rgb(255, 255, 255), Rgb(240, 240, 240),
    Rgb(160, 160, 160), Rgb(109, 109, 109), Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(255, 255, 255), Rgb(105, 105, 105), Rgb(227, 227, 227), Rgb(0, 0, 0),
    Rgb(255, 255, 225)};

}  // namespace

// Standing in for the platform's table: the application palette where one of its roles means
// the same, the classic defaults otherwise.
TColor GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(kClassic.size())) return 0;
  if (qGuiApp != nullptr) {
    const QPalette p = QGuiApplication::palette();
    switch (index) {
      case 5:
        return FromQColor(p.color(QPalette::Base));
      case 8:
        return FromQColor(p.color(QPalette::WindowText));
      case 13:
        return FromQColor(p.color(QPalette::Highlight));
      case 14:
        return FromQColor(p.color(QPalette::HighlightedText));
      case 18:
        return FromQColor(p.color(QPalette::ButtonText));
      case 23:
        return FromQColor(p.color(QPalette::ToolTipText));
      case 24:
        return FromQColor(p.color(QPalette::ToolTipBase));
      default:
        break;
    }
  }
  return kClassic[static_cast<std::size_t>(index)];
}

}  // namespace lunt::ui
