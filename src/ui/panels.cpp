// SPDX-License-Identifier: MIT
#include "panels.hpp"

#include <QPainter>

#include "FreeButton.hpp"

namespace lunt::ui {
namespace {
// Paints two passive widgets, a filled panel with a sunken one-pixel border and a two-pixel
// engraved line, looking up the system colours through TFreeButton at each paint.
QColor SysColour(TColor c) {
  return ToQColor(TFreeButton::ResolveSysColor(c));
}
}  // namespace

TPanel::TPanel(QWidget* parent, TColor colour) : QWidget(parent), colour_(colour) {}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  p.fillRect(rect(), ToQColor(colour_));
  p.fillRect(0, 0, w, 1, SysColour(clBtnShadow));
  p.fillRect(0, 0, 1, h, SysColour(clBtnShadow));
  // Drawn after the shadow lines, so the highlight wins the shared corners at bottom left and top
  // right.
  p.fillRect(0, h - 1, w, 1, SysColour(clBtnHighlight));
  p.fillRect(w - 1, 0, 1, h, SysColour(clBtnHighlight));
}

TBevel::TBevel(QWidget* parent, Shape shape) : QWidget(parent), shape_(shape) {
  // The box is larger than the visible line and would otherwise catch clicks meant for what lies
  // beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (shape_ == Shape::kBottomLine) {
    p.fillRect(0, height() - 2, width(), 1, SysColour(clBtnShadow));
    p.fillRect(0, height() - 1, width(), 1, SysColour(clBtnHighlight));
  } else {
    p.fillRect(0, 0, 1, height(), SysColour(clBtnShadow));
    p.fillRect(1, 0, 1, height(), SysColour(clBtnHighlight));
  }
}

}  // namespace lunt::ui
