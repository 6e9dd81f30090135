// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "form_layout.hpp"
#include "pixel_image.hpp"

namespace lunt::ui {

// The GDI font for a font description: the first of its faces that is installed (the last one
// otherwise), at its pixel height. Fonts are made once and live as long as the program.
HFONT GdiFont(const form::FontChoice& wanted);

// A line of text in a GDI font, measured and drawn by GDI.
class GdiCanvasText final : public CanvasText {
 public:
  GdiCanvasText(HFONT font, const std::string& utf8);
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Empty() const override { return text_.empty(); }
  void Draw(PixelImage& image, int x, int y, TColor colour) const override;

 private:
  HFONT font_;
  std::wstring text_;
  int width_ = 0;
  int height_ = 0;
};

// The texts of one look at a whole scale: measured in layout pixels; at scale 1 drawn at once,
// above it kept and drawn over the enlarged look in a font of the enlarged size.
class LookTexts {
 public:
  explicit LookTexts(int scale) : scale_(scale) {}
  // The text as the look places it; it lives as long as this.
  const CanvasText& Text(const form::FontChoice& font, const std::string& utf8);
  // Draws the kept texts on the look enlarged by the scale.
  void DrawKept(PixelImage& enlarged) const;

 private:
  class Kept;
  int scale_;
  std::vector<std::unique_ptr<CanvasText>> texts_;
};

// Shows the image in the window's client area with its top-left corner at (x, y).
void ShowImage(HDC dc, int x, int y, const PixelImage& image);
using Look = std::function<PixelImage(int width, int height, LookTexts& texts)>;
// Answers WM_PAINT with the look `look` gives: at the layout's DPI for the client area's size;
// at another, for the layout size `width` x `height`, shown at the window's scale.
void PaintWindow(HWND hwnd, int width, int height, const Look& look);

}  // namespace lunt::ui
