// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "tcolor.hpp"

namespace lunt::ui {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A bitmap of 32-bit pixels 0xFFRRGGBB, rows top to bottom with no padding: the layout of a
// Qt RGB32 image and of a top-down 32-bit Windows DIB, so either host shows it without
// conversion.
class PixelImage {
 public:
  PixelImage() = default;
  PixelImage(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsNull() const { return width_ == 0 || height_ == 0; }
  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  std::uint32_t* Data() { return pixels_.data(); }
  const std::uint32_t* Data() const { return pixels_.data(); }

  static std::uint32_t ToPixel(TColor c) {
    return 0xFF000000u | static_cast<std::uint32_t>(RedOf(c)) << 16 |
           static_cast<std::uint32_t>(GreenOf(c)) << 8 | static_cast<std::uint32_t>(BlueOf(c));
  }
  static TColor FromPixel(std::uint32_t p) {
    return Rgb(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
               static_cast<int>(p & 0xFF));
  }
  // The colour at (x, y); 0 (black) outside.
  TColor ColourAt(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// A line of text in one font, as the window system measures and draws it: the canvas places it,
// the platform draws its glyphs.
class CanvasText {
 public:
  virtual ~CanvasText() = default;
  // The advance of the whole line and the font's line height, in pixels.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  // Draws the line with its cell's top-left corner at (x, y), in `colour`, on a clear
  // background.
  virtual void Draw(PixelImage& image, int x, int y, TColor colour) const = 0;
};

}  // namespace lunt::ui
