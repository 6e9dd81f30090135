// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "tcolor.hpp"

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

class TFreeButton;

// The caption font of a new button: "Verdana" at 13 pixels (10 points).
QFont CaptionFont();
using TNotifyEvent = std::function<void(TFreeButton* sender)>;
using TMouseEvent = std::function<void(TFreeButton* sender, Qt::MouseButton button,
                                       Qt::KeyboardModifiers shift, int x, int y)>;

// The owner-drawn push button: a face with rim and bevel, a cast shadow, a caption with an
// optional drop shadow, an optional glyph and a light indicator that toggles on every release.
// Its whole look is composed off-screen on every paint and copied in one step.
class TFreeButton : public QWidget {
 public:
  explicit TFreeButton(QWidget* owner = nullptr);

  TColor DrawColor() const { return draw_color_; }
  void SetDrawColor(TColor c);
  TColor LightColor() const { return light_color_; }
  void SetLightColor(TColor c);
  TColor BackColor() const { return back_color_; }
  void SetBackColor(TColor c);
  TCustomColor CustomColor() const { return custom_color_; }
  void SetCustomColor(TCustomColor c);
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& text);
  // The button's own caption font: changing it in place shows at the next paint.
  QFont& Font() { return font_; }
  const QFont& Font() const { return font_; }
  TColor FontColor() const { return font_color_; }
  void SetFontColor(TColor c) { font_color_ = c; }  // in place, like Font()
  void SetFont(const QFont& font, TColor colour);
  TTextPosition TextPosition() const { return text_position_; }
  void SetTextPosition(TTextPosition p);
  bool DrawDropShadow() const { return draw_drop_shadow_; }
  void SetDrawDropShadow(bool on);
  const QImage& Glyph() const { return glyph_; }
  void SetGlyph(const QImage& image);
  TGlyphPosition GlyphPosition() const { return glyph_position_; }
  void SetGlyphPosition(TGlyphPosition p);
  bool TransparentGlyph() const { return transparent_glyph_; }
  void SetTransparentGlyph(bool on);
  bool DrawLight() const { return draw_light_; }
  void SetDrawLight(bool on);
  std::int32_t LightSize() const { return light_size_; }
  void SetLightSize(std::int32_t size);
  bool AutoLightColor() const { return auto_light_color_; }
  void SetAutoLightColor(bool on);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign a) { align_ = a; }

  // What the base control supplies elsewhere.
  std::int32_t Tag() const { return tag_; }
  void SetTag(std::int32_t tag) { tag_ = tag; }
  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool on);
  void SetEnabled(bool on) { QWidget::setEnabled(on); }
  bool Enabled() const { return isEnabled(); }
  void SetVisible(bool on) { QWidget::setVisible(on); }
  bool Visible() const { return isVisible(); }

  TNotifyEvent onClick;
  TNotifyEvent onDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

  std::uint8_t ButtonState() const { return button_state_; }
  bool LightOn() const { return light_on_; }

  static TColor ResolveSysColor(TColor c);
  static TColor ShiftColor(TColor c, std::int32_t amount, bool lighten);
  TColor CustomColorValue(TColor fallback) const;
  QPoint CalcTextPos(std::int32_t w, std::int32_t h) const;
  QPoint CalcGlyphPos(std::int32_t w, std::int32_t h) const;
  // The placement table for an item of iw x ih in an area of w x h; text centres over w - 4.
  static QPoint PlaceItem(int place, std::int32_t w, std::int32_t h, std::int32_t iw,
                          std::int32_t ih, bool text);

  // The complete look for the current state, as Paint copies it to the screen.
  QImage Compose() const;

  // Counters that show how the button repaints, for tests and diagnostics.
  int RepaintRequests() const { return repaint_requests_; }
  int Paints() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Invalidate();
  struct Press {
    QPoint at;
    Qt::KeyboardModifiers modifiers;
  };
  // A press is handled once it is known not to be the second press of a double click: the
  // toolkit delivers a double click as the press followed at once by a double-click event.
  void HandlePendingPress();
  void PressDown(const Press& press);
  void Release(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void Paint();

  TColor draw_color_ = 0;
  TColor light_color_ = 0;
  TColor back_color_ = 0;
  QString caption_;
  QFont font_;
  TColor font_color_ = clWhite;
  TTextPosition text_position_ = TTextPosition::tpMiddleCenter;
  TGlyphPosition glyph_position_ = TGlyphPosition::gpTopCenter;
  QImage glyph_;
  bool transparent_glyph_ = true;
  bool draw_drop_shadow_ = true;
  bool draw_light_ = true;
  bool auto_light_color_ = true;
  std::int32_t light_size_ = 8;
  TCustomColor custom_color_ = TCustomColor::ccNone;
  TAlign align_ = TAlign::alNone;
  std::uint8_t button_state_ = 2;
  bool light_on_ = false;

  std::int32_t tag_ = 0;
  QString hint_;
  bool show_hint_ = false;
  bool possible_click_ = false;
  bool pressed_ = false;
  std::optional<Press> pending_press_;
  int repaint_requests_ = 0;
  int paints_ = 0;
};

}  // namespace lunt::ui
