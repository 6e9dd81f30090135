// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

#include "form_layout.hpp"
#include "pixel_image.hpp"

// The window's own colours, bitmaps and fonts as Qt holds them.
namespace lunt::ui {

inline QColor ToQColor(TColor c) {
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}
inline TColor FromQColor(const QColor& c) {
  return Rgb(c.red(), c.green(), c.blue());
}

// A copy as a Qt image of the same 32-bit layout.
inline QImage ToQImage(const PixelImage& image) {
  if (image.IsNull()) return {};
  return QImage(reinterpret_cast<const uchar*>(image.Data()), image.Width(), image.Height(),
                image.Width() * 4, QImage::Format_RGB32)
      .copy();
}
inline PixelImage FromQImage(const QImage& image) {
  if (image.isNull()) return {};
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  PixelImage out(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* from = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
    std::copy(from, from + rgb.width(), out.Row(y));
  }
  return out;
}

inline QFont ToQFont(const form::FontChoice& wanted) {
  QFont font(QString::fromStdString(wanted.families.front()));
  QStringList families;
  for (const std::string& f : wanted.families) families << QString::fromStdString(f);
  font.setFamilies(families);
  font.setPixelSize(wanted.pixel_size);
  font.setBold(wanted.bold);
  return font;
}

// A line of text in a Qt font, drawn by QPainter at its cell's top-left corner.
class QtCanvasText final : public CanvasText {
 public:
  QtCanvasText(const QFont& font, const QString& text) : font_(font), text_(text), metrics_(font) {}
  int Width() const override { return metrics_.horizontalAdvance(text_); }
  int Height() const override { return metrics_.height(); }
  bool Empty() const override { return text_.isEmpty(); }
  void Draw(PixelImage& image, int x, int y, TColor colour) const override {
    QImage target(reinterpret_cast<uchar*>(image.Data()), image.Width(), image.Height(),
                  image.Width() * 4, QImage::Format_RGB32);
    QPainter painter(&target);
    painter.setFont(font_);
    painter.setPen(ToQColor(colour));
    painter.drawText(QPoint(x, y + metrics_.ascent()), text_);
  }

 private:
  QFont font_;
  QString text_;
  QFontMetrics metrics_;
};

// A line of text whose drawing is kept for later: at a screen scale above 1 a look is composed
// one pixel a pixel, scaled up by whole pixels, and its text then drawn over it at the screen's
// own resolution.
class DeferredCanvasText final : public CanvasText {
 public:
  DeferredCanvasText(const QFont& font, const QString& text)
      : font_(font), text_(text), metrics_(font) {}
  int Width() const override { return metrics_.horizontalAdvance(text_); }
  int Height() const override { return metrics_.height(); }
  bool Empty() const override { return text_.isEmpty(); }
  void Draw(PixelImage&, int x, int y, TColor colour) const override {
    kept_.push_back({x, y, colour});
  }
  // Draws what was kept on `image`, in its own coordinates (its device pixel ratio the scale).
  void DrawKept(QImage& image) const {
    QPainter painter(&image);
    painter.setFont(font_);
    for (const Kept& k : kept_) {
      painter.setPen(ToQColor(k.colour));
      painter.drawText(QPoint(k.x, k.y + metrics_.ascent()), text_);
    }
  }

 private:
  struct Kept {
    int x;
    int y;
    TColor colour;
  };
  QFont font_;
  QString text_;
  QFontMetrics metrics_;
  mutable std::vector<Kept> kept_;
};

}  // namespace lunt::ui
