// SPDX-License-Identifier: MIT
// Writes the golden looks (see golden_looks.hpp) as PNG files and their text boxes as
// text-boxes.txt:   lunt-golden-images OUTPUT_DIR
// Look at every image it writes before committing it.
#include <QApplication>
#include <QFile>
#include <QTextStream>

#include "golden_looks.hpp"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  const QString dir = argv[1];
  QFile boxes(dir + "/text-boxes.txt");
  if (!boxes.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream out(&boxes);
  for (const lunt::test::Look& look : lunt::test::GoldenLooks()) {
    if (!look.image.save(dir + "/" + look.name + ".png")) return 1;
    out << look.name;
    for (const QRect& r : look.text_boxes) {
      out << ' ' << r.x() << ',' << r.y() << ',' << r.width() << 'x' << r.height();
    }
    out << '\n';
  }
  return 0;
}
