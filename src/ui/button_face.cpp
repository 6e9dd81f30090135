// SPDX-License-Identifier: MIT
#include "button_face.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "pixel_canvas.hpp"

namespace lunt::ui {
namespace {

// Composes the whole look of an owner-drawn button as an image, from its look settings, a caption
// and the up and light flags. Two canvases share the work: the face, four pixels smaller each way,
// takes rims, bevel, caption, glyph and light in that order, later ones covering earlier ones, and
// is then copied onto the background, where the cast shadow is added. Nothing is kept between
// calls.
constexpr std::array<TColor, 18> kPresets = {
    0x002F454F, 0x00417787, 0x000090C8, 0x003C601E, 0x00609830, 0x008ECC5B,
    0x004F452F, 0x006F6042, 0x009D805E, 0x00602C1E, 0x00985030, 0x00CC7E5B,
    0x004F2F45, 0x006F4260, 0x009D5E89, 0x003C1E60, 0x00603098, 0x008E5BCC};

// Halves toward zero, as integer division does.
constexpr std::int32_t Half(std::int32_t d) {
  // A right shift would differ for odd negative values, which occur when an item is larger than
  // its area: -3 gives -1 here, not -2.
  return d / 2;
}

}  // namespace

TColor ShiftColor(TColor c, std::int32_t amount, bool lighten) {
  const std::int32_t d = lighten ? amount : -amount;
  const auto channel = [&](int shift) {
    // Each channel is clamped on its own, so 250 raised by 20 stops at 255 without carrying into
    // its neighbour.
    return std::clamp(static_cast<std::int32_t>((c >> shift) & 0xFF) + d, 0, 255);
  };
  return Rgb(channel(0), channel(8), channel(16));
}

TColor CustomColorValue(TCustomColor custom, TColor fallback) {
  const auto i = static_cast<std::size_t>(custom);
  // The table follows the enum's order, so both must change together; ccNone is 18, just past the
  // last entry, and gets the fallback.
  return i < kPresets.size() ? kPresets[i] : fallback;
}

Point PlaceItem(int place, std::int32_t w, std::int32_t h, std::int32_t iw, std::int32_t ih,
                bool text) {
  // Both position enums run down a column before moving right: tpMiddleBottom is 5, so column 1
  // and row 2, centred at the bottom.
  const int column = place / 3;  // left, centre, right
  const int row = place % 3;     // top, middle, bottom
  // In a width of 96, a 40-wide text lands at 26 and a glyph of that width at 28.
  const std::int32_t x = column == 0 ? 4 : column == 1 ? Half((text ? w - 4 : w) - iw) : w - iw - 8;
  const std::int32_t y = row == 0 ? 4 : row == 1 ? Half(h - ih) : h - ih - 8;
  return {x, y};
}

Point CaptionPosition(const ButtonLook& look, const CanvasText& caption, std::int32_t w,
                      std::int32_t h) {
  return PlaceItem(static_cast<int>(look.text_position), w, h, caption.Width(), caption.Height(),
                   true);
}

Point GlyphPosition(const ButtonLook& look, std::int32_t w, std::int32_t h) {
  return PlaceItem(static_cast<int>(look.glyph_position), w, h, look.glyph.Width(),
                   look.glyph.Height(), false);
}

PixelImage ComposeButton(const ButtonLook& look, const CanvasText& caption, int W, int H, bool up,
                         bool light_on) {
  PixelCanvas back(W, H);
  back.SetBrush(look.back_color);
  back.FillRect(0, 0, W, H);
  PixelCanvas face(W - 4, H - 4);
  // The background is copied in first, so it still shows where the rounded corners leave the face
  // uncovered.
  face.Draw(0, 0, back.Image());
  const int FW = face.Width();
  const int FH = face.Height();
  const Point t = CaptionPosition(look, caption, FW, FH);
  const Point g = GlyphPosition(look, FW, FH);
  const TColor face_colour = look.custom_color == TCustomColor::ccNone
                                 ? look.draw_color
                                 : CustomColorValue(look.custom_color, look.draw_color);
  const TColor indicator =
      look.auto_light_color ? ShiftColor(face_colour, 20, true) : look.light_color;
  // The sign picks the direction: positive lightens, negative darkens.
  const auto Face = [&](int n) { return ShiftColor(face_colour, std::abs(n), n > 0); };
  const auto Light = [&](int n) { return ShiftColor(indicator, std::abs(n), n > 0); };
  const auto Back = [&](int n) { return ShiftColor(look.back_color, std::abs(n), n > 0); };

  // F1, F2: rims and inside.
  face.SetPen(up ? Face(55) : Face(40), 1);
  face.SetBrush(up ? Face(15) : face_colour);
  face.RoundRect(0, 0, FW, FH, 4, 4);
  face.SetPenColor(up ? Face(5) : Face(-40));
  // The brush is still set, so this inner rim also fills the inside.
  face.RoundRect(1, 1, FW - 1, FH - 1, 4, 4);
  // F3, F4: bevel, two pixels light along the top and left, one dark along the bottom and right.
  face.SetPen(up ? Face(45) : Face(30), 2);
  face.MoveTo(3, 3);
  face.LineTo(FW - 3, 3);
  face.MoveTo(3, 3);
  face.LineTo(3, FH - 3);
  face.SetPen(up ? Face(-5) : Face(-30), 1);
  face.MoveTo(FW - 3, FH - 3);
  face.LineTo(3, FH - 3);
  face.MoveTo(FW - 3, FH - 3);
  face.LineTo(FW - 3, 3);
  // F5..F7: caption with its drop shadow.
  face.SetBrushStyle(PixelCanvas::Brush::kClear);
  if (look.draw_drop_shadow) {
    // The shadow goes first so that the caption covers it where they overlap.
    face.SetFontColor(up ? Face(-25) : Face(-40));
    face.PutText(t.x + 2, t.y + 2, caption);
  }
  face.SetFontColor(look.font_color);
  face.PutText(t.x, t.y, caption);
  // F8: glyph, its top-left pixel's colour transparent when asked.
  if (!look.glyph.IsNull()) {
    std::optional<TColor> transparent;
    if (look.transparent_glyph) transparent = look.glyph.ColourAt(0, 0);
    face.Draw(g.x, g.y, look.glyph, transparent);
  }
  // F9: the light indicator.
  if (look.draw_light) {
    const std::int32_t size = look.light_size;
    face.SetPen(up ? Light(-60) : Light(-80), 1);
    face.SetBrush(light_on ? (up ? Light(20) : indicator) : (up ? Light(-20) : Light(-40)));
    // A right triangle in the lower right: on a 96 x 36 face with size 8 its corners are (88, 28),
    // (88, 20) and (80, 28).
    face.Polygon({{FW - 8, FH - 8}, {FW - 8, FH - 8 - size}, {FW - 8 - size, FH - 8}});
  }

  // C1..C3: the face on the background, and the cast shadow shaded outwards.
  back.Draw(up ? 0 : 2, up ? 0 : 2, face.Image());
  // One L-shaped line, down the right side and then left along the bottom.
  const auto shadow = [&](int amount, int x, int y_top, int y_bottom, int x_left) {
    back.SetPen(Back(-amount), 1);
    back.MoveTo(x, y_top);
    back.LineTo(x, y_bottom);
    back.LineTo(x_left, y_bottom);
  };
  // The raised face leaves four pixels free at the right and bottom, one for each shade; pressed,
  // it sits two pixels in and leaves two.
  if (up) {
    shadow(100, W - 4, 4, H - 4, 3);
    shadow(75, W - 3, 4, H - 3, 3);
    shadow(50, W - 2, 5, H - 2, 4);
    shadow(25, W - 1, 5, H - 1, 4);
    // The corner pixels must follow the lines, whose corners they overwrite with the next lighter
    // shade, rounding the shadow; the first one lands on the face's own last pixel.
    back.SetPixel(W - 5, H - 5, Back(-100));
    back.SetPixel(W - 4, H - 4, Back(-75));
    back.SetPixel(W - 3, H - 3, Back(-50));
    back.SetPixel(W - 2, H - 2, Back(-25));
  } else {
    shadow(100, W - 2, 4, H - 2, 3);
    shadow(50, W - 1, 5, H - 1, 4);
    back.SetPixel(W - 3, H - 3, Back(-100));
    back.SetPixel(W - 2, H - 2, Back(-50));
  }
  back.SetPixel(W - 1, H - 1, look.back_color);
  return back.TakeImage();
}

}  // namespace lunt::ui
