// SPDX-License-Identifier: MIT
#include "form_layout.hpp"

#include "keys.hpp"

namespace lunt::ui::form {

// Supplies the main window's layout as plain data: fonts, the fixed buttons and bevels, the
// coloured rectangles that make up panels and bevels, and the computed place and look of grid and
// code buttons. Nothing here draws or keeps state; each call builds its result afresh, so callers
// may ask in any order. Captions and hints come from the key functions, and an empty code-button
// caption decides that the button is absent.
FontChoice WindowFont() {
  return {{"MS Sans Serif", "Liberation Sans", "DejaVu Sans"}, 11, false};
}

FontChoice CaptionFont() {
  return {{"Verdana", "DejaVu Sans"}, 13, false};
}

FontChoice LabelFont() {
  FontChoice font = WindowFont();
  font.bold = true;
  font.pixel_size = 21;  // 16 points at 96 pixels per inch
  return font;
}

std::vector<FormButton> FormButtons() {
  using enum Parent;
  using enum Click;
  // The tag serves twice: it selects the caption and is stored in the button for its handler.
  const auto function_key = [](int number, int left, int width, std::int32_t tag, TColor draw) {
    return FormButton{number, kPanel2,      {left, 271, width, 31},  tag,
                      draw,   clMoneyGreen, FunctionKeyCaption(tag), kFreeButton12Click};
  };
  return {
      {1, kWindow, {2, 2, 155, 31}, 4, kLuntColour, kFormColour, "ЛУНТ", kFreeButton4Click},
      {2,
       kWindow,
       {159, 2, 155, 31},
       3,
       kSip1Colour,
       kFormColour,
       "СР-34 СИП-1",
       kFreeButton4Click},
      {3,
       kWindow,
       {316, 2, 155, 31},
       2,
       kSip2Colour,
       kFormColour,
       "СР-34 СИП-2",
       kFreeButton4Click},
      {4, kWindow, {473, 2, 155, 31}, 1, kDtivColour, kFormColour, "ДТИВ", kFreeButton4Click},
      {5, kPanel1, {8, 270, 295, 31}, 0, clMaroon, 15790320, CircularCaption(7), kFreeButton5Click},
      {6,
       kPanel1,
       {320, 270, 295, 31},
       0,
       clMaroon,
       15790320,
       CircularCaption(11),
       kFreeButton6Click},
      function_key(12, 8, 105, 1, 130),
      function_key(13, 120, 105, 2, 0x444444),
      function_key(11, 241, 60, 3, 5197823),
      function_key(10, 304, 60, 4, 4227072),
      function_key(9, 366, 60, 5, 4194304),
      function_key(7, 428, 60, 6, 1017855),
      function_key(8, 504, 55, 7, 0x444444),
      function_key(14, 565, 55, 8, 4194368),
  };
}

std::array<FormBevel, 4> FormBevels() {
  using enum Parent;
  using enum BevelShape;
  return {{{1, kPanel1, {7, 255, 609, 10}, kBottomLine},
           {2, kPanel2, {7, 255, 609, 10}, kBottomLine},
           {3, kPanel2, {231, 264, 9, 42}, kLeftLine},
           {4, kPanel2, {494, 264, 9, 42}, kLeftLine}}};
}

std::vector<Fill> PanelFills(int w, int h, TColor colour) {
  return {{{0, 0, w, h}, colour},
          {{0, 0, w, 1}, clBtnShadow},
          {{0, 0, 1, h}, clBtnShadow},
          {{0, h - 1, w, 1}, clBtnHighlight},
          {{w - 1, 0, 1, h}, clBtnHighlight}};
}

std::vector<Fill> BevelFills(int w, int h, BevelShape shape) {
  if (shape == BevelShape::kBottomLine) {
    return {{{0, h - 2, w, 1}, clBtnShadow}, {{0, h - 1, w, 1}, clBtnHighlight}};
  }
  return {{{0, 0, 1, h}, clBtnShadow}, {{1, 0, 1, h}, clBtnHighlight}};
}

GridButton GridButtonOf(int n, int m, TColor panel_colour) {
  GridButton b;
  // n picks the column and m the row. The steps equal the button size, so neighbours touch: (1, 1)
  // lies at (8, 4) and (11, 11) at (558, 234).
  b.box = {55 * n - 47, 23 * m - 19, 55, 23};
  if (n == m) {
    b.draw = panel_colour;
    return b;
  }
  // Numbers the cells from zero, eleven to a column: (1, 2) gives 1 and (11, 10) gives 119.
  // Diagonal cells returned above with tag 0.
  b.tag = 11 * n + m - 12;
  b.shown = true;
  b.caption = GridCaption(n, m);
  b.draw = n > 7 || m > 7 ? 16747660 : 231273;
  if ((n == 2 && m == 1) || m == n + 1) b.font = clMaroon;
  b.hint = GridHint(n, m);
  return b;
}

Box PairButtonBox(int k) {
  // k counts from 1, five to a row: k = 7 is the second column of the second row, at (160, 49).
  return {(k - 1) % 5 * 123 + 37, (k - 1) / 5 * 43 + 6, 90, 35};
}

Box PairLabelBox(int k) {
  // 25 pixels left of the button and 6 below its top.
  return {(k - 1) % 5 * 123 + 12, (k - 1) / 5 * 43 + 12, 90, 35};
}

CodeButton CodeButtonOf(std::int32_t mode, int k, TColor panel_colour) {
  CodeButton b;
  b.caption = CodeButtonCaption(mode, k);
  if (b.caption.empty()) {
    b.draw = panel_colour;
    return b;
  }
  b.shown = true;
  // A mode other than 2 or 3 falls through to kLuntColour.
  b.draw = mode == 2 ? kSip2Colour : mode == 3 ? kSip1Colour : kLuntColour;
  b.hint = CodeButtonHint(mode, k);
  return b;
}

bool ReceiveKeyShown(std::int32_t mode) {
  return mode != 4;
}

}  // namespace lunt::ui::form
