// SPDX-License-Identifier: MIT
#include "panels.hpp"

#include <QPainter>

#include "button_face.hpp"
#include "qt_pixels.hpp"
#include "system_colours.hpp"

namespace lunt::ui {
namespace {
void Paint(QWidget& widget, const std::vector<form::Fill>& fills) {
  QPainter p(&widget);
  for (const form::Fill& f : fills) {
    p.fillRect(f.box.left, f.box.top, f.box.width, f.box.height,
               ToQColor(ResolveSysColor(f.colour)));
  }
}
}  // namespace

TPanel::TPanel(QWidget* parent, TColor colour) : QWidget(parent), colour_(colour) {}

void TPanel::paintEvent(QPaintEvent*) {
  Paint(*this, form::PanelFills(width(), height(), colour_));
}

TBevel::TBevel(QWidget* parent, Shape shape) : QWidget(parent), shape_(shape) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
  Paint(*this, form::BevelFills(width(), height(), shape_));
}

}  // namespace lunt::ui
