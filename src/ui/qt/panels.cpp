// SPDX-License-Identifier: MIT
#include "panels.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "button_face.hpp"
#include "qt_pixels.hpp"
#include "system_colours.hpp"

namespace lunt::ui {
namespace {
// Draws the window's passive surfaces and runs the band that carries messages. Panels and bevels
// store no picture: a paint event asks for a list of fills for the current size, and the
// rectangles go down in list order, so a later one covers an earlier one. The band starts hidden,
// is dressed and revealed by Show, and a click hides it again.
void Paint(QWidget& widget, const std::vector<form::Fill>& fills) {
  QPainter p(&widget);
  for (const form::Fill& f : fills) {
    p.fillRect(f.box.left, f.box.top, f.box.width, f.box.height,
               ToQColor(ResolveSysColor(f.colour)));
  }
}
}  // namespace

TPanel::TPanel(QWidget* parent, TColor colour) : QWidget(parent), colour_(colour) {}

void TPanel::paintEvent(QPaintEvent*) {
  Paint(*this, form::PanelFills(width(), height(), colour_));
}

TBevel::TBevel(QWidget* parent, Shape shape) : QWidget(parent), shape_(shape) {
  // Mouse events go to the widget beneath, so a line lying over a control takes no clicks from it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
  Paint(*this, form::BevelFills(width(), height(), shape_));
}

}  // namespace lunt::ui

namespace lunt::ui {

TStatusBand::TStatusBand(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(true);
  hide();
}

QFont TStatusBand::FontOf(BandTone tone) {
  QFont font = ToQFont(form::WindowFont());
  font.setBold(tone == BandTone::kAlarm);
  return font;
}

// Uses the font of the tone asked for, not the one now set: alarm text is bold, so a text has to
// be measured in the tone it will be shown in.
int TStatusBand::TextWidth(BandTone tone, const std::string& utf8) const {
  return QFontMetrics(FontOf(tone)).horizontalAdvance(QString::fromStdString(utf8));
}

void TStatusBand::Show(const BandMessage& message) {
  tone_ = message.tone;
  const bool alarm = message.tone == BandTone::kAlarm;
  setFont(FontOf(message.tone));
  QPalette pal = palette();
  pal.setColor(QPalette::Window,
               ToQColor(alarm ? form::kSoundMessageColour : form::kQuietBandColour));
  pal.setColor(QPalette::WindowText,
               ToQColor(alarm ? form::kSoundMessageTextColour : form::kQuietBandTextColour));
  setPalette(pal);
  setText(QString::fromStdString(message.text));
  setToolTip(QString::fromStdString(message.full_text));
  // Siblings stacked above the band would hide it, so it goes to the top first.
  raise();
  show();
}

void TStatusBand::mousePressEvent(QMouseEvent* event) {
  hide();
  event->accept();
}

}  // namespace lunt::ui
