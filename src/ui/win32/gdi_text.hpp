// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <string>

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

// Shows the image in the window's client area with its top-left corner at (x, y).
void ShowImage(HDC dc, int x, int y, const PixelImage& image);
// Answers WM_PAINT with the look `look` gives for the client area's size.
void PaintWindow(HWND hwnd, const std::function<PixelImage(int width, int height)>& look);

}  // namespace lunt::ui
