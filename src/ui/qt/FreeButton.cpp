// SPDX-License-Identifier: MIT
#include "FreeButton.hpp"

#include <cmath>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <algorithm>
#include <array>

#include "qt_pixels.hpp"

namespace lunt::ui {

// Shows an owner-drawn push button and turns mouse, keyboard and window events into calls of its
// handlers. The look setters write into look_ or caption_ and font_ and ask for a repaint;
// painting then composes the whole face from those fields and the press state in press_. A left
// press first waits in pending_press_, to be handled from the event queue or by an earlier
// release, while a double click discards it. Mouse and keyboard presses alike run through
// PressDown and then Release, which call the handlers and repaint at once.
QFont CaptionFont() {
  return ToQFont(form::CaptionFont());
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
  // Font, font colour and glyph go straight into their fields here, so they add nothing to the
  // repaint count.
  font_ = CaptionFont();
  look_.font_color = ResolveSysColor(clWhite);
  SetTextPosition(TTextPosition::tpMiddleCenter);
  SetGlyphPosition(TGlyphPosition::gpTopCenter);
  look_.glyph = PixelImage();
  SetTransparentGlyph(true);
  SetDrawDropShadow(true);
  SetDrawLight(true);
  SetLightSize(8);
  SetCustomColor(TCustomColor::ccNone);
  SetAutoLightColor(true);
}

void TFreeButton::Invalidate() {
  // Counts requests, not paints: update() merely schedules, and Qt merges several requests into
  // one paint event. A new button already stands at 12 requests and 0 paints, because its
  // constructor goes through twelve of the setters below.
  ++repaint_requests_;
  update();
}

void TFreeButton::SetDrawColor(TColor c) {
  look_.draw_color = ResolveSysColor(c);
  Invalidate();
}
void TFreeButton::SetLightColor(TColor c) {
  look_.light_color = ResolveSysColor(c);
  Invalidate();
}
void TFreeButton::SetBackColor(TColor c) {
  look_.back_color = ResolveSysColor(c);
  Invalidate();
}
void TFreeButton::SetCustomColor(TCustomColor c) {
  look_.custom_color = c;
  Invalidate();
}
void TFreeButton::SetCaption(const QString& text) {
  caption_ = text;
  Invalidate();
}
void TFreeButton::SetFont(const QFont& font, TColor colour) {
  font_ = font;
  look_.font_color = colour;
  Invalidate();
}
void TFreeButton::SetTextPosition(TTextPosition p) {
  look_.text_position = p;
  Invalidate();
}
void TFreeButton::SetDrawDropShadow(bool on) {
  look_.draw_drop_shadow = on;
  Invalidate();
}
void TFreeButton::SetGlyph(const QImage& image) {
  look_.glyph = FromQImage(image);
  Invalidate();
}
void TFreeButton::SetGlyphPosition(TGlyphPosition p) {
  look_.glyph_position = p;
  Invalidate();
}
void TFreeButton::SetTransparentGlyph(bool on) {
  look_.transparent_glyph = on;
  Invalidate();
}
void TFreeButton::SetDrawLight(bool on) {
  look_.draw_light = on;
  Invalidate();
}
void TFreeButton::SetLightSize(std::int32_t size) {
  look_.light_size = size;
  Invalidate();
}
void TFreeButton::SetAutoLightColor(bool on) {
  look_.auto_light_color = on;
  Invalidate();
}

void TFreeButton::SetHint(const QString& hint) {
  hint_ = hint;
  // SetShowHint applies the same rule, so hint and switch can be set in either order; an empty
  // tooltip shows nothing.
  setToolTip(show_hint_ ? hint_ : QString());
}

void TFreeButton::SetShowHint(bool on) {
  show_hint_ = on;
  setToolTip(show_hint_ ? hint_ : QString());
}

QImage TFreeButton::Glyph() const {
  return ToQImage(look_.glyph);
}

TColor TFreeButton::ResolveSysColor(TColor c) {
  return ui::ResolveSysColor(c);
}

TColor TFreeButton::ShiftColor(TColor c, std::int32_t amount, bool lighten) {
  return ui::ShiftColor(c, amount, lighten);
}

TColor TFreeButton::CustomColorValue(TColor fallback) const {
  return ui::CustomColorValue(look_.custom_color, fallback);
}

QPoint TFreeButton::PlaceItem(int place, std::int32_t w, std::int32_t h, std::int32_t iw,
                              std::int32_t ih, bool text) {
  const Point p = ui::PlaceItem(place, w, h, iw, ih, text);
  return {p.x, p.y};
}

QPoint TFreeButton::CalcTextPos(std::int32_t w, std::int32_t h) const {
  const Point p = CaptionPosition(look_, QtCanvasText(font_, caption_), w, h);
  return {p.x, p.y};
}

QPoint TFreeButton::CalcGlyphPos(std::int32_t w, std::int32_t h) const {
  const Point p = ui::GlyphPosition(look_, w, h);
  return {p.x, p.y};
}

QImage TFreeButton::Compose() const {
  return ToQImage(ComposeButton(look_, QtCanvasText(font_, caption_), width(), height(),
                                press_.State() == 2, press_.LightOn()));
}

QImage TFreeButton::ComposeAtScale(int scale) const {
  // Holds the caption back while the shapes are composed and enlarged. Composed together with
  // them, its letters would be blown up into blocks.
  const DeferredCanvasText caption(font_, caption_);
  QImage image =
      ToQImage(
          ComposeButton(look_, caption, width(), height(), press_.State() == 2, press_.LightOn()))
          .scaled(width() * scale, height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // From here a painter on the image counts in the button's own units: at scale 2 an 83 x 31
  // button has 166 x 62 pixels but is still addressed as 83 x 31.
  image.setDevicePixelRatio(scale);
  caption.DrawKept(image);
  return image;
}

void TFreeButton::Paint() {
  ++paints_;
  if (width() < 5 || height() < 5) return;  // no face fits
  QPainter painter(this);
  const qreal ratio = devicePixelRatioF();
  if (ratio == 1.0) return painter.drawImage(0, 0, Compose());
  // Whole pixels at the next whole scale; a screen scale between two (1.5) gets that look
  // smoothly reduced, every line as wide as every other, never 1 or 2 pixels at random.
  const int scale = static_cast<int>(std::ceil(ratio));
  // Ratio 1.5 gives scale 2, so 166 x 62 pixels shrink to about 124.5 x 46.5 and need smoothing.
  // At ratio 2 the sizes match and the hint stays off, which keeps edges sharp.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != scale);
  painter.drawImage(QRectF(0, 0, width(), height()), ComposeAtScale(scale));
}

void TFreeButton::paintEvent(QPaintEvent*) {
  Paint();
}

void TFreeButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Position and modifiers are copied because the event is gone by the time the queued call runs.
  pending_press_ = Press{event->position().toPoint(), event->modifiers()};
  // Handled after the events that arrived with it, or at the release, whichever comes first.
  QMetaObject::invokeMethod(
      this, [this] { HandlePendingPress(); }, Qt::QueuedConnection);
}

void TFreeButton::HandlePendingPress() {
  if (!pending_press_) return;
  const Press press = *pending_press_;
  // Emptied before PressDown: if OnMouseDown runs an event loop, the call still in the queue finds
  // nothing and cannot handle the same press twice.
  pending_press_.reset();
  PressDown(press);
}

void TFreeButton::PressDown(const Press& press) {
  press_.Press();
  if (OnMouseDown) OnMouseDown(this, Qt::LeftButton, press.modifiers, press.at.x(), press.at.y());
  press_.ShowDown();
  // Draws now instead of scheduling, so the pressed face is there before a click handler that may
  // take long.
  repaint();
}

void TFreeButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click on this button: no pressed look and no click on its
  // release.
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // Drops the press that came just before this event, if it still waits; OnMouseDown below reports
  // it instead, after onDblClick.
  pending_press_.reset();
  press_.SecondPress();
  if (onDblClick) onDblClick(this);
  if (OnMouseDown) {
    OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint().x(),
                event->position().toPoint().y());
  }
}

void TFreeButton::mouseReleaseEvent(QMouseEvent* event) {
  // A quick click can be released before the queued call has run. Starting the press here keeps
  // OnMouseDown ahead of onClick and OnMouseUp.
  if (event->button() == Qt::LeftButton) HandlePendingPress();
  if (event->button() != Qt::LeftButton || !press_.Pressed())
    return QWidget::mouseReleaseEvent(event);
  Release(event->position().toPoint(), event->button(), event->modifiers());
}

void TFreeButton::Release(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // EndPress learns whether the release fell inside: on an 83 x 31 button x = 82 is inside, x = 83
  // is not. OnMouseUp follows whether or not it was a click.
  const bool click = press_.EndPress(rect().contains(at));
  if (click && onClick) onClick(this);
  if (OnMouseUp) OnMouseUp(this, button, modifiers, at.x(), at.y());
  // Comes after both handlers, so a handler that changes the light setting already affects this
  // release.
  press_.ShowUp(look_.draw_light);
  repaint();
}

void TFreeButton::Activate() {
  // The centre lies within rect(), so Release reports the release as inside, and both steps are
  // done before Activate returns.
  const QPoint centre = rect().center();
  PressDown({centre, Qt::NoModifier});
  Release(centre, Qt::LeftButton, Qt::NoModifier);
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
      // (-1, -1) is outside every button, since rect() starts at (0, 0). A waiting press was
      // started just above so that it ends here, not left to go down later with no release to
      // follow.
      if (press_.Pressed()) Release(QPoint(-1, -1), Qt::LeftButton, Qt::NoModifier);
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace lunt::ui
