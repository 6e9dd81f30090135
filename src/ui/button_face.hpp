// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "pixel_image.hpp"

namespace lunt::ui {

enum class TTextPosition : std::uint8_t {
  tpTopLeft,
  tpMiddleLeft,
  tpBottomLeft,
  tpTopCenter,
  tpMiddleCenter,
  tpMiddleBottom,
  tpTopRight,
  tpMiddleRight,
  tpBottomRight,
};
enum class TGlyphPosition : std::uint8_t {
  gpTopLeft,
  gpMiddleLeft,
  gpBottomLeft,
  gpTopCenter,
  gpMiddleCenter,
  gpMiddleBottom,
  gpTopRight,
  gpMiddleRight,
  gpBottomRight,
};
enum class TCustomColor : std::uint8_t {
  ccLeather,
  ccOldGold,
  ccBuffedGold,
  ccBottleGreen,
  ccEmerald,
  ccGlass,
  ccNight,
  ccGirder,
  ccBrushedSteel,
  ccTwilight,
  ccSapphire,
  ccSky,
  ccRoyalPurple,
  ccShadows,
  ccPastels,
  ccRoyal,
  ccRuby,
  ccRose,
  ccNone,
};
enum class TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Everything of the owner-drawn button's look but its caption and font, which the window system
// draws: colours (plain ones: the host resolves system colours as it sets them), placements,
// glyph and light indicator, with a new button's defaults.
struct ButtonLook {
  TColor draw_color = 0x00444444;
  TColor light_color = 0x0088FF88;
  TColor back_color = 0;  // the host sets clBtnFace resolved
  TColor font_color = clWhite;
  TTextPosition text_position = TTextPosition::tpMiddleCenter;
  TGlyphPosition glyph_position = TGlyphPosition::gpTopCenter;
  PixelImage glyph;
  bool transparent_glyph = true;
  bool draw_drop_shadow = true;
  bool draw_light = true;
  bool auto_light_color = true;
  std::int32_t light_size = 8;
  TCustomColor custom_color = TCustomColor::ccNone;
};

// The colour moved by `amount` on every channel, clamped to 0..255.
TColor ShiftColor(TColor c, std::int32_t amount, bool lighten);
// The face colour of a preset; `fallback` for ccNone.
TColor CustomColorValue(TCustomColor custom, TColor fallback);
// The placement table for an item of iw x ih in an area of w x h; text centres over w - 4.
Point PlaceItem(int place, std::int32_t w, std::int32_t h, std::int32_t iw, std::int32_t ih,
                bool text);
// Where the caption's cell and the glyph go on a face of w x h.
Point CaptionPosition(const ButtonLook& look, const CanvasText& caption, std::int32_t w,
                      std::int32_t h);
Point GlyphPosition(const ButtonLook& look, std::int32_t w, std::int32_t h);

// The complete look of a button of width x height, up or pressed, with its light on or off: the
// face with rims, bevel, caption, glyph and light on the background, and the cast shadow.
PixelImage ComposeButton(const ButtonLook& look, const CanvasText& caption, int width, int height,
                         bool up, bool light_on);

// The button's press and release, whatever delivers the mouse: a press shows it down; a release
// over it after a press of its own is a click; every release shows it up with the light toggled.
class ButtonPress {
 public:
  // 2 up, 0 down.
  std::uint8_t State() const { return state_; }
  bool LightOn() const { return light_on_; }
  bool Pressed() const { return pressed_; }

  void Press() {
    pressed_ = true;
    possible_click_ = true;
  }
  // The pressed look, once the press has been reported.
  void ShowDown() { state_ = 0; }
  // The second press of a double click: held, but no pressed look and no click on its release.
  void SecondPress() {
    pressed_ = true;
    possible_click_ = false;
  }
  // Ends the press; a click when it was a press of its own released over the button.
  bool EndPress(bool over_button) {
    pressed_ = false;
    const bool click = possible_click_ && over_button;
    possible_click_ = false;
    return click;
  }
  // The up look after a release, the light toggled when the button has one.
  void ShowUp(bool draw_light) {
    state_ = 2;
    if (draw_light) light_on_ = !light_on_;
  }

 private:
  std::uint8_t state_ = 2;
  bool light_on_ = false;
  bool pressed_ = false;
  bool possible_click_ = false;
};

}  // namespace lunt::ui
