// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include "pixel_image.hpp"

namespace lunt::ui {

// Drawing on an off-screen bitmap with exact pixel rules and no antialiasing for shapes: a
// rectangle fill covers x1 <= x < x2; a rounded rectangle outlines x1..x2-1; a line leaves out
// its own end point (so a polyline's corners are drawn once); a 2-pixel pen adds the row below
// (or the column right of) a 1-pixel line. Text is drawn by the window system (CanvasText).
class PixelCanvas {
 public:
  enum class Brush { kSolid, kClear };

  PixelCanvas(int width, int height);

  int Width() const { return image_.Width(); }
  int Height() const { return image_.Height(); }
  const PixelImage& Image() const { return image_; }
  PixelImage TakeImage() { return std::move(image_); }

  void SetPen(TColor colour, int width = 1) {
    pen_ = colour;
    pen_width_ = width;
  }
  void SetPenColor(TColor colour) { pen_ = colour; }
  void SetBrush(TColor colour, Brush style = Brush::kSolid) {
    brush_ = colour;
    brush_style_ = style;
  }
  void SetBrushStyle(Brush style) { brush_style_ = style; }
  void SetFontColor(TColor colour) { font_colour_ = colour; }

  void FillRect(int x1, int y1, int x2, int y2);
  void RoundRect(int x1, int y1, int x2, int y2, int ew, int eh);
  void MoveTo(int x, int y) { at_ = Point{x, y}; }
  void LineTo(int x, int y);
  void Polygon(const std::vector<Point>& points);
  // Text with its cell's top-left corner at (x, y) in the font colour (named apart from the
  // Windows macro TextOut).
  void PutText(int x, int y, const CanvasText& text);
  // Copies the image with its top-left corner at (x, y), clipped; pixels of `transparent` skipped.
  void Draw(int x, int y, const PixelImage& image,
            std::optional<TColor> transparent = std::nullopt);
  void SetPixel(int x, int y, TColor colour);
  TColor GetPixel(int x, int y) const { return image_.ColourAt(x, y); }

 private:
  void Plot(int x, int y, TColor colour);
  void PenDot(int x, int y, bool steep);

  PixelImage image_;
  TColor pen_ = 0;
  int pen_width_ = 1;
  TColor brush_ = 0xFFFFFF;
  Brush brush_style_ = Brush::kSolid;
  TColor font_colour_ = 0;
  Point at_;
};

}  // namespace lunt::ui
