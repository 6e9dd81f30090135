// SPDX-License-Identifier: MIT
#include "FreeButton.hpp"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <algorithm>
#include <array>

#include "pixel_canvas.hpp"

namespace lunt::ui {
namespace {

// Indexed by the numeric value of custom_color_, so the order of the entries decides which colour
// each TCustomColor value selects.
constexpr std::array<TColor, 18> kPresets = {
    0x002F454F, 0x00417787, 0x000090C8, 0x003C601E, 0x00609830, 0x008ECC5B,
    0x004F452F, 0x006F6042, 0x009D805E, 0x00602C1E, 0x00985030, 0x00CC7E5B,
    0x004F2F45, 0x006F4260, 0x009D5E89, 0x003C1E60, 0x00603098, 0x008E5BCC};

// Halves toward zero, as integer division does.
constexpr std::int32_t Half(std::int32_t d) {
  // The difference is negative when a caption or glyph is larger than the face: -7 gives -3, where
  // a shift would give -4.
  return d / 2;
}

}  // namespace

QFont CaptionFont() {
  QFont font(QStringLiteral("Verdana"));
  // Where Verdana is missing, DejaVu Sans has the closest metrics among the common free faces.
  font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
  // A size in pixels keeps the caption in proportion to the fixed pixel offsets in PlaceItem and
  // Compose, whatever the screen's DPI.
  font.setPixelSize(13);
  return font;
}

TFreeButton::TFreeButton(QWidget* owner) : QWidget(owner) {
  // A windowless control that lets its parent's background show beneath it.
  setAttribute(Qt::WA_NativeWindow, false);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  resize(83, 31);
  SetDrawColor(ResolveSysColor(0x00444444));
  SetLightColor(ResolveSysColor(0x0088FF88));
  SetBackColor(ResolveSysColor(clBtnFace));
  SetCaption(QString());
  font_ = CaptionFont();
  font_color_ = ResolveSysColor(clWhite);
  SetTextPosition(TTextPosition::tpMiddleCenter);
  SetGlyphPosition(TGlyphPosition::gpTopCenter);
  glyph_ = QImage();
  SetTransparentGlyph(true);
  SetDrawDropShadow(true);
  SetDrawLight(true);
  SetLightSize(8);
  SetCustomColor(TCustomColor::ccNone);
  SetAutoLightColor(true);
  // 2 is the raised look and 0 the pressed one; Compose tests only for 2.
  button_state_ = 2;
}

// update() merges requests that arrive before the next paint, so repaint_requests_ can run ahead
// of paints_.
void TFreeButton::Invalidate() {
  ++repaint_requests_;
  update();
}

void TFreeButton::SetDrawColor(TColor c) {
  // Resolved when set, so the button keeps the system colour of that moment.
  draw_color_ = ResolveSysColor(c);
  Invalidate();
}
void TFreeButton::SetLightColor(TColor c) {
  light_color_ = ResolveSysColor(c);
  Invalidate();
}
void TFreeButton::SetBackColor(TColor c) {
  back_color_ = ResolveSysColor(c);
  Invalidate();
}
void TFreeButton::SetCustomColor(TCustomColor c) {
  custom_color_ = c;
  Invalidate();
}
void TFreeButton::SetCaption(const QString& text) {
  caption_ = text;
  Invalidate();
}
void TFreeButton::SetFont(const QFont& font, TColor colour) {
  font_ = font;
  font_color_ = colour;
  Invalidate();
}
void TFreeButton::SetTextPosition(TTextPosition p) {
  text_position_ = p;
  Invalidate();
}
void TFreeButton::SetDrawDropShadow(bool on) {
  draw_drop_shadow_ = on;
  Invalidate();
}
void TFreeButton::SetGlyph(const QImage& image) {
  // A deep copy, so the button does not depend on a pixel buffer the caller may own and change.
  glyph_ = image.copy();
  Invalidate();
}
void TFreeButton::SetGlyphPosition(TGlyphPosition p) {
  glyph_position_ = p;
  Invalidate();
}
void TFreeButton::SetTransparentGlyph(bool on) {
  transparent_glyph_ = on;
  Invalidate();
}
void TFreeButton::SetDrawLight(bool on) {
  draw_light_ = on;
  Invalidate();
}
void TFreeButton::SetLightSize(std::int32_t size) {
  light_size_ = size;
  Invalidate();
}
void TFreeButton::SetAutoLightColor(bool on) {
  auto_light_color_ = on;
  Invalidate();
}

void TFreeButton::SetHint(const QString& hint) {
  hint_ = hint;
  // The text stays in hint_ even while hints are off, which lets SetShowHint bring it back later.
  setToolTip(show_hint_ ? hint_ : QString());
}

void TFreeButton::SetShowHint(bool on) {
  show_hint_ = on;
  setToolTip(show_hint_ ? hint_ : QString());
}

TColor TFreeButton::ResolveSysColor(TColor c) {
  // Values 0xFF000000 to 0xFF000018 carry a system colour index in the low byte: 0xFF00000F asks
  // for index 15. Other values pass through unchanged.
  if (c >= 0xFF000000u && c <= 0xFF000018u) return GetSysColor(static_cast<int>(c - 0xFF000000u));
  return c;
}

TColor TFreeButton::ShiftColor(TColor c, std::int32_t amount, bool lighten) {
  // The same step is added to all three channels and each is clamped on its own. Lightening
  // 0x00444444 by 20 gives 0x00585858; darkening a channel of 15 by 40 stops at 0.
  const std::int32_t d = lighten ? amount : -amount;
  const auto channel = [&](int shift) {
    return std::clamp(static_cast<std::int32_t>((c >> shift) & 0xFF) + d, 0, 255);
  };
  return Rgb(channel(0), channel(8), channel(16));
}

TColor TFreeButton::CustomColorValue(TColor fallback) const {
  const auto i = static_cast<std::size_t>(custom_color_);
  return i < kPresets.size() ? kPresets[i] : fallback;
}

QPoint TFreeButton::PlaceItem(int place, std::int32_t w, std::int32_t h, std::int32_t iw,
                              std::int32_t ih, bool text) {
  // The position enums are used as plain numbers that run down each column in turn: 4 gives column
  // 1, row 1, the centre. Their order must match this arithmetic.
  const int column = place / 3;  // left, centre, right
  const int row = place % 3;     // top, middle, bottom
  // Centred text is placed in a width 4 pixels smaller than a glyph's, so it sits 2 pixels further
  // left. On a face 79 wide, an item 41 wide starts at 17 as text and at 19 as a glyph.
  const std::int32_t x = column == 0 ? 4 : column == 1 ? Half((text ? w - 4 : w) - iw) : w - iw - 8;
  const std::int32_t y = row == 0 ? 4 : row == 1 ? Half(h - ih) : h - ih - 8;
  return {x, y};
}

QPoint TFreeButton::CalcTextPos(std::int32_t w, std::int32_t h) const {
  const QFontMetrics metrics(font_);
  return PlaceItem(static_cast<int>(text_position_), w, h, metrics.horizontalAdvance(caption_),
                   metrics.height(), true);
}

QPoint TFreeButton::CalcGlyphPos(std::int32_t w, std::int32_t h) const {
  return PlaceItem(static_cast<int>(glyph_position_), w, h, glyph_.width(), glyph_.height(), false);
}

// Builds the whole look off screen in two layers, a background of the full widget size and a face
// laid over it. It changes no member, so the result depends only on the current properties, size
// and button state.
QImage TFreeButton::Compose() const {
  const int W = width();
  const int H = height();
  const bool up = button_state_ == 2;
  PixelCanvas back(W, H);
  back.SetBrush(back_color_);
  back.FillRect(0, 0, W, H);
  // The 4 pixels left over hold the cast shadow: four lines when raised, or a 2-pixel shift of the
  // face plus two lines when pressed.
  PixelCanvas face(W - 4, H - 4);
  // The background goes in first so that the pixels outside the rounded corners show it.
  face.Draw(0, 0, back.Image());
  const int FW = face.Width();
  const int FH = face.Height();
  const QPoint t = CalcTextPos(FW, FH);
  const QPoint g = CalcGlyphPos(FW, FH);
  const TColor face_colour = custom_color_ == TCustomColor::ccNone ? ResolveSysColor(draw_color_)
                                                                   : CustomColorValue(draw_color_);
  // By default the indicator follows the face, 20 steps lighter; light_color_ counts only when
  // auto_light_color_ is off.
  const TColor indicator = auto_light_color_ ? ShiftColor(face_colour, 20, true) : light_color_;
  // The sign of n picks the direction: Face(15) is 15 steps lighter than the face colour,
  // Face(-40) 40 steps darker.
  const auto Face = [&](int n) { return ShiftColor(face_colour, std::abs(n), n > 0); };
  const auto Light = [&](int n) { return ShiftColor(indicator, std::abs(n), n > 0); };
  const auto Back = [&](int n) { return ShiftColor(back_color_, std::abs(n), n > 0); };

  // F1, F2: rims and inside.
  face.SetPen(up ? Face(55) : Face(40), 1);
  face.SetBrush(up ? Face(15) : face_colour);
  face.RoundRect(0, 0, FW, FH, 4, 4);
  face.SetPenColor(up ? Face(5) : Face(-40));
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
  face.SetFont(font_, font_color_);
  // The shadow is drawn before the caption so that the caption covers it where they overlap, and
  // the font colour is put back for the caption itself.
  if (draw_drop_shadow_) {
    face.SetFontColor(up ? Face(-25) : Face(-40));
    face.TextOut(t.x() + 2, t.y() + 2, caption_);
    face.SetFontColor(font_color_);
  }
  face.TextOut(t.x(), t.y(), caption_);
  // F8: glyph, its top-left pixel's colour transparent when asked.
  if (!glyph_.isNull()) {
    std::optional<TColor> transparent;
    if (transparent_glyph_) transparent = FromQColor(QColor(glyph_.pixel(0, 0)));
    face.Draw(g.x(), g.y(), glyph_, transparent);
  }
  // F9: the light indicator.
  if (draw_light_) {
    face.SetPen(up ? Light(-60) : Light(-80), 1);
    // Four shades tell lit from unlit in both the raised and the pressed look.
    face.SetBrush(light_on_ ? (up ? Light(20) : indicator) : (up ? Light(-20) : Light(-40)));
    // A right triangle with its square corner 8 pixels in from the bottom right. At the default 83
    // by 31 the face is 79 by 27, and size 8 gives (71,19), (71,11) and (63,19).
    face.Polygon(
        {{FW - 8, FH - 8}, {FW - 8, FH - 8 - light_size_}, {FW - 8 - light_size_, FH - 8}});
  }

  // C1..C3: the face on the background, and the cast shadow shaded outwards.
  back.Draw(up ? 0 : 2, up ? 0 : 2, face.Image());
  // One L-shaped line: down the right side at x, then left along y_bottom to x_left.
  const auto shadow = [&](int amount, int x, int y_top, int y_bottom, int x_left) {
    back.SetPen(Back(-amount), 1);
    back.MoveTo(x, y_top);
    back.LineTo(x, y_bottom);
    back.LineTo(x_left, y_bottom);
  };
  if (up) {
    shadow(100, W - 4, 4, H - 4, 3);
    shadow(75, W - 3, 4, H - 3, 3);
    shadow(50, W - 2, 5, H - 2, 4);
    shadow(25, W - 1, 5, H - 1, 4);
    // Each diagonal pixel is set after the lines, so that the shade of one ring shows in the
    // corner of the ring inside it. The first of them falls on the face's own last pixel.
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
  back.SetPixel(W - 1, H - 1, back_color_);
  return back.Image();
}

void TFreeButton::Paint() {
  ++paints_;
  // Compose makes the face 4 pixels smaller each way, so 5 is the least size that leaves it one
  // pixel. The call is still counted in paints_.
  if (width() < 5 || height() < 5) return;  // no face fits
  const QImage look = Compose();
  QPainter(this).drawImage(0, 0, look);
}

void TFreeButton::paintEvent(QPaintEvent*) {
  Paint();
}

void TFreeButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Kept by value because the event object is gone by the time the queued call runs.
  pending_press_ = Press{event->position().toPoint(), event->modifiers()};
  // Handled after the events that arrived with it, or at the release, whichever comes first.
  QMetaObject::invokeMethod(this, [this] { HandlePendingPress(); }, Qt::QueuedConnection);
}

void TFreeButton::HandlePendingPress() {
  // The release, a cancelled press or a double click may already have used up the press; the
  // queued call then finds nothing to do.
  if (!pending_press_) return;
  const Press press = *pending_press_;
  // Cleared before PressDown runs the callback, so a nested event loop there cannot deliver the
  // same press twice.
  pending_press_.reset();
  PressDown(press);
}

// OnMouseDown runs before the look changes. repaint() then paints at once instead of waiting for
// the event loop, so even a short press is seen.
void TFreeButton::PressDown(const Press& press) {
  pressed_ = true;
  possible_click_ = true;
  if (OnMouseDown) OnMouseDown(this, Qt::LeftButton, press.modifiers, press.at.x(), press.at.y());
  button_state_ = 0;
  repaint();
}

void TFreeButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click on this button: no pressed look and no click on its
  // release.
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  pending_press_.reset();
  // Set so that the coming release still goes through Release and reports OnMouseUp, while
  // possible_click_ keeps it from calling onClick.
  pressed_ = true;
  possible_click_ = false;
  if (onDblClick) onDblClick(this);
  if (OnMouseDown) {
    OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint().x(),
                event->position().toPoint().y());
  }
}

void TFreeButton::mouseReleaseEvent(QMouseEvent* event) {
  // A release that overtakes the queued call delivers the press first, so callers see OnMouseDown
  // before onClick and OnMouseUp.
  if (event->button() == Qt::LeftButton) HandlePendingPress();
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  Release(event->position().toPoint(), event->button(), event->modifiers());
}

void TFreeButton::Release(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  pressed_ = false;
  // Worked out before the flag is cleared. The release must lie inside the button: at 83 by 31,
  // (82,30) counts and (83,30) does not.
  const bool click = possible_click_ && rect().contains(at);
  possible_click_ = false;
  // onClick comes before OnMouseUp, and after a single press both run while the button still has
  // its pressed look.
  if (click && onClick) onClick(this);
  if (OnMouseUp) OnMouseUp(this, button, modifiers, at.x(), at.y());
  button_state_ = 2;
  // The light flips on each completed press, even one released outside or cancelled, so the two
  // releases of a double click leave it as it was.
  if (draw_light_) light_on_ = !light_on_;
  repaint();
}

bool TFreeButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
      return true;  // no hover look
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::UngrabMouse:
      // The system took the mouse away during a press: a release outside the button.
      HandlePendingPress();
      // (-1,-1) is never inside rect(), so onClick is not called, but OnMouseUp still is. Release
      // clears pressed_, so when several of these events follow one another only the first ends
      // the press.
      if (pressed_) Release(QPoint(-1, -1), Qt::LeftButton, Qt::NoModifier);
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace lunt::ui
