// SPDX-License-Identifier: MIT
// The buttons' and the window's looks against the golden images in tests/golden (made by
// lunt-golden-images and looked at when they were made): every pixel outside the text boxes,
// and the text boxes themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <map>

#include "golden_looks.hpp"

namespace lunt::test {
namespace {

std::map<QString, QString> GoldenBoxes() {
  std::map<QString, QString> boxes;
  QFile file(QStringLiteral(LUNT_GOLDEN_DIR "/text-boxes.txt"));
  if (!file.open(QIODevice::ReadOnly)) return boxes;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    boxes[line.section(' ', 0, 0)] = line.section(' ', 1);
  }
  return boxes;
}

QString Boxes(const Look& look) {
  QStringList parts;
  for (const QRect& r : look.text_boxes) {
    parts << QString("%1,%2,%3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
  return parts.join(' ');
}

// The aligned blocks of scale x scale pixels inside the boxes whose pixels are not all alike.
int MixedBlocks(const QImage& image, const std::vector<QRect>& boxes, int scale) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int mixed = 0;
  for (const QRect& box : boxes) {
    for (int y = box.top(); y + scale <= box.bottom() + 1; y += scale) {
      for (int x = box.left(); x + scale <= box.right() + 1; x += scale) {
        const QRgb first = rgb.pixel(x, y);
        bool alike = true;
        for (int dy = 0; dy < scale && alike; ++dy) {
          for (int dx = 0; dx < scale && alike; ++dx) alike = rgb.pixel(x + dx, y + dy) == first;
        }
        mixed += alike ? 0 : 1;
      }
    }
  }
  return mixed;
}

TEST(GoldenLooks, ButtonsAndWindowLookAsRecorded) {
  const std::map<QString, QString> boxes = GoldenBoxes();
  ASSERT_FALSE(boxes.empty()) << "no " LUNT_GOLDEN_DIR "/text-boxes.txt";
  for (const Look& look : GoldenLooks()) {
    SCOPED_TRACE(look.name.toStdString());
    const QImage golden(QStringLiteral(LUNT_GOLDEN_DIR "/") + look.name + ".png");
    ASSERT_FALSE(golden.isNull()) << "no golden image";
    ASSERT_EQ(boxes.count(look.name), 1u);
    EXPECT_EQ(Boxes(look).toStdString(), boxes.at(look.name).toStdString());
    const Look expected{look.name, golden, look.text_boxes};
    const int differing = DifferingPixels(expected, look.image);
    if (differing != 0)
      look.image.save(QStringLiteral(LUNT_ACTUAL_DIR "/") + look.name + "-actual.png");
    EXPECT_EQ(differing, 0);
  }
}

// At a whole screen scale (the suite runs this test at QT_SCALE_FACTOR=2 too), every look is its
// golden image with each pixel made scale x scale device pixels, wherever there is no text: a
// 1-pixel line exactly `scale` pixels wide.
TEST(GoldenLooks, AtTheScreenScaleEachLookIsItsGoldenImageScaled) {
  const qreal ratio = qApp->devicePixelRatio();
  const int scale = qRound(ratio);
  ASSERT_EQ(ratio, scale) << "a whole screen scale";
  int windows = 0;
  for (const Look& look : GoldenLooks()) {
    // The window as the screen shows it; a button's own looks are composed one pixel a pixel.
    if (!look.name.startsWith(QStringLiteral("window-"))) continue;
    ++windows;
    SCOPED_TRACE(look.name.toStdString());
    const QImage golden(QStringLiteral(LUNT_GOLDEN_DIR "/") + look.name + ".png");
    ASSERT_FALSE(golden.isNull()) << "no golden image";
    Look expected{look.name,
                  golden.scaled(golden.width() * scale, golden.height() * scale,
                                Qt::IgnoreAspectRatio, Qt::FastTransformation),
                  {}};
    for (const QRect& box : look.text_boxes) {
      expected.text_boxes.push_back(QRect(box.topLeft() * scale, box.size() * scale));
    }
    const int differing = DifferingPixels(expected, look.image);
    if (differing != 0) {
      look.image.save(QStringLiteral(LUNT_ACTUAL_DIR "/") + look.name + "-scaled-actual.png");
    }
    EXPECT_EQ(differing, 0);
    // The text is drawn at the screen's resolution, not enlarged: above scale 1, blocks of
    // scale x scale device pixels inside the captions are not all of one colour.
    if (scale > 1) {
      EXPECT_GT(MixedBlocks(look.image, expected.text_boxes, scale), 0);
    }
  }
  EXPECT_EQ(windows, 5);  // the four modes and the failure band
}

}  // namespace
}  // namespace lunt::test
