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

#include "button_face.hpp"
#include "system_colours.hpp"

namespace lunt::ui {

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

  TColor DrawColor() const { return look_.draw_color; }
  void SetDrawColor(TColor c);
  TColor LightColor() const { return look_.light_color; }
  void SetLightColor(TColor c);
  TColor BackColor() const { return look_.back_color; }
  void SetBackColor(TColor c);
  TCustomColor CustomColor() const { return look_.custom_color; }
  void SetCustomColor(TCustomColor c);
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& text);
  // The button's own caption font: changing it in place shows at the next paint.
  QFont& Font() { return font_; }
  const QFont& Font() const { return font_; }
  TColor FontColor() const { return look_.font_color; }
  void SetFontColor(TColor c) { look_.font_color = c; }  // in place, like Font()
  void SetFont(const QFont& font, TColor colour);
  TTextPosition TextPosition() const { return look_.text_position; }
  void SetTextPosition(TTextPosition p);
  bool DrawDropShadow() const { return look_.draw_drop_shadow; }
  void SetDrawDropShadow(bool on);
  QImage Glyph() const;
  void SetGlyph(const QImage& image);
  TGlyphPosition GlyphPosition() const { return look_.glyph_position; }
  void SetGlyphPosition(TGlyphPosition p);
  bool TransparentGlyph() const { return look_.transparent_glyph; }
  void SetTransparentGlyph(bool on);
  bool DrawLight() const { return look_.draw_light; }
  void SetDrawLight(bool on);
  std::int32_t LightSize() const { return look_.light_size; }
  void SetLightSize(std::int32_t size);
  bool AutoLightColor() const { return look_.auto_light_color; }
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

  // A press and release from the keyboard: the same pressed look while the click runs, the same
  // click and light toggle as the mouse's.
  void Activate();

  TNotifyEvent onClick;
  TNotifyEvent onDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

  std::uint8_t ButtonState() const { return press_.State(); }
  bool LightOn() const { return press_.LightOn(); }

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
  // The look at `scale` device pixels a pixel: every shape's pixel made scale x scale, the
  // caption drawn at that resolution.
  QImage ComposeAtScale(int scale) const;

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

  ButtonLook look_;
  ButtonPress press_;
  QString caption_;
  QFont font_;
  TAlign align_ = TAlign::alNone;

  std::int32_t tag_ = 0;
  QString hint_;
  bool show_hint_ = false;
  std::optional<Press> pending_press_;
  int repaint_requests_ = 0;
  int paints_ = 0;
};

}  // namespace lunt::ui
