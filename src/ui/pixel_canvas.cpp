// SPDX-License-Identifier: MIT
#include "pixel_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lunt::ui {

// Draws shapes, text and image copies into an in-memory bitmap. Shapes other than plain rectangles
// go pixel by pixel through Plot, which drops whatever falls outside, while FillRect and Draw clip
// their ranges first and write whole rows directly. Pen, brush and font colour persist between
// calls, and LineTo starts from the position the last MoveTo or LineTo left. A new image is opaque
// white, and a negative size counts as zero.
PixelImage::PixelImage(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFFFFFFFFu) {}

TColor PixelImage::ColourAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return FromPixel(Row(y)[x]);
}

PixelCanvas::PixelCanvas(int width, int height) : image_(width, height) {}

void PixelCanvas::Plot(int x, int y, TColor colour) {
  if (x >= 0 && y >= 0 && x < image_.Width() && y < image_.Height()) {
    image_.Row(y)[x] = PixelImage::ToPixel(colour);
  }
}

void PixelCanvas::SetPixel(int x, int y, TColor colour) {
  Plot(x, y, colour);
}

void PixelCanvas::FillRect(int x1, int y1, int x2, int y2) {
  const std::uint32_t pixel = PixelImage::ToPixel(brush_);
  x1 = std::max(x1, 0);
  x2 = std::min(x2, image_.Width());
  for (int y = std::max(y1, 0); y < std::min(y2, image_.Height()); ++y) {
    std::uint32_t* row = image_.Row(y);
    // With x1 = 90, x2 = 120 and a width of 80, x2 becomes 80 and the start is pulled back to 80
    // too, giving an empty range instead of a reversed one.
    std::fill(row + std::min(x1, x2), row + x2, pixel);
  }
}

void PixelCanvas::RoundRect(int x1, int y1, int x2, int y2, int ew, int eh) {
  const int w = x2 - x1;
  const int h = y2 - y1;
  if (w <= 0 || h <= 0) return;
  // ew and eh are full corner diameters, limited to the box and halved into radii.
  const double rx = std::min(ew, w) / 2.0;
  const double ry = std::min(eh, h) / 2.0;
  // A pixel of the box belongs to the shape unless it lies outside a corner's quarter ellipse
  // (tested at its centre).
  const auto inside = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    // Folds the four corners into one by measuring from the nearer side: with w = 10, x = 0 and x
    // = 9 both give 0.5.
    const double dx = std::min(x, w - 1 - x) + 0.5;
    const double dy = std::min(y, h - 1 - y) + 0.5;
    if (rx <= 0 || ry <= 0 || dx >= rx || dy >= ry) return true;
    const double ux = (rx - dx) / rx;
    const double uy = (ry - dy) / ry;
    return ux * ux + uy * uy <= 1.0;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!inside(x, y)) continue;
      const bool edge =
          !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      if (edge) {
        Plot(x1 + x, y1 + y, pen_);
      } else if (brush_style_ == Brush::kSolid) {
        Plot(x1 + x, y1 + y, brush_);
      }
    }
  }
}

void PixelCanvas::PenDot(int x, int y, bool steep) {
  Plot(x, y, pen_);
  if (pen_width_ >= 2) steep ? Plot(x + 1, y, pen_) : Plot(x, y + 1, pen_);
}

// Bresenham's line with integer error terms: from (0, 0) to (4, 2) it plots (0, 0), (1, 1), (2, 1)
// and (3, 2).
void PixelCanvas::LineTo(int x, int y) {
  int x0 = at_.x;
  int y0 = at_.y;
  const int dx = std::abs(x - x0);
  const int dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1;
  const int sy = y0 < y ? 1 : -1;
  const bool steep = -dy > dx;
  int err = dx + dy;
  while (x0 != x || y0 != y) {
    PenDot(x0, y0, steep);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  at_ = Point{x, y};
}

void PixelCanvas::Polygon(const std::vector<Point>& points) {
  if (points.empty()) return;
  if (brush_style_ == Brush::kSolid && points.size() >= 3) {
    // Even-odd fill by pixel centres; the outline drawn after it covers the edges.
    int top = points[0].y, bottom = points[0].y;
    for (const Point& p : points) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    for (int y = top; y <= bottom; ++y) {
      const double cy = y + 0.5;
      std::vector<double> xs;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % points.size()];
        // Vertices have whole y values and cy ends in .5, so no vertex lies on the scan line.
        // Horizontal edges are skipped, which avoids a division by zero, and crossings come in
        // pairs.
        if ((a.y <= cy) != (b.y <= cy)) {
          xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
        }
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        // Centres strictly inside, so that the fill never shows outside the outline.
        for (int x = static_cast<int>(std::floor(xs[i] - 0.5)) + 1; x + 0.5 < xs[i + 1]; ++x) {
          Plot(x, y, brush_);
        }
      }
    }
  }
  MoveTo(points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].x, points[i].y);
  LineTo(points[0].x, points[0].y);
}

void PixelCanvas::PutText(int x, int y, const CanvasText& text) {
  if (text.Empty()) return;
  text.Draw(image_, x, y, font_colour_);
}

void PixelCanvas::Draw(int x, int y, const PixelImage& source, std::optional<TColor> transparent) {
  const int x0 = std::max(x, 0);
  const int x1 = std::min(x + source.Width(), image_.Width());
  for (int sy = std::max(0, -y); sy < source.Height() && y + sy < image_.Height(); ++sy) {
    const std::uint32_t* from = source.Row(sy);
    std::uint32_t* to = image_.Row(y + sy);
    for (int tx = x0; tx < x1; ++tx) {
      const std::uint32_t p = from[tx - x];
      // FromPixel drops the top byte, so only red, green and blue decide the match.
      if (transparent && PixelImage::FromPixel(p) == *transparent) continue;
      to[tx] = p | 0xFF000000u;
    }
  }
}

}  // namespace lunt::ui
