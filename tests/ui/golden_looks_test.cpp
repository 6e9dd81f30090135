// SPDX-License-Identifier: MIT
// The buttons' and the window's looks against the golden images in tests/golden (made by
// lunt-golden-images and looked at when they were made): every pixel outside the text boxes,
// and the text boxes themselves.
#include <gtest/gtest.h>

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
    if (differing != 0) look.image.save(QStringLiteral(LUNT_ACTUAL_DIR "/") + look.name + "-actual.png");
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace lunt::test
