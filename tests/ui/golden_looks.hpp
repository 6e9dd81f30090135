// SPDX-License-Identifier: MIT
#pragma once

#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "FreeButton.hpp"

// The looks kept as golden images: buttons of every style in each state, and the whole window
// in each mode, each with the boxes of its texts. Glyphs are the fonts' business, so pixels in
// a text box are not compared; the boxes' sizes are (a font-size change shows there).
namespace lunt::test {

struct Look {
  QString name;  // file name without ".png"
  QImage image;
  std::vector<QRect> text_boxes;  // in image coordinates
};

// Where a button's caption may paint, shadow and pressed offset included, in the button's
// coordinates: the caption's cell from CalcTextPos over the face (inset 2), grown by 3 pixels.
inline QRect CaptionBox(const ui::TFreeButton& b) {
  if (b.Caption().isEmpty()) return {};
  const QPoint at = b.CalcTextPos(b.width() - 4, b.height() - 4);
  const QSize size = QFontMetrics(b.Font()).size(Qt::TextSingleLine, b.Caption());
  return QRect(at + QPoint(2, 2), size).adjusted(-3, -3, 3, 3);
}

// Every look, built on the current platform (the tests use the offscreen one).
std::vector<Look> GoldenLooks();

// Pixels that differ outside the text boxes (0: the same look); the boxes must match too.
int DifferingPixels(const Look& expected, const QImage& actual);

}  // namespace lunt::test
