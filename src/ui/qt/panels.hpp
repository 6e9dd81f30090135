// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QWidget>

#include "form_layout.hpp"
#include "status_band.hpp"

namespace lunt::ui {

// A panel with a lowered outer bevel: a shadow line along its top and left edges and a highlight
// line along its bottom and right edges, its colour inside.
class TPanel : public QWidget {
 public:
  TPanel(QWidget* parent, TColor colour);
  TColor Color() const { return colour_; }
  void SetVisible(bool on) { setVisible(on); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor colour_;
};

// A lowered line: along the bottom edge of its box, or along its left edge.
class TBevel : public QWidget {
 public:
  using Shape = form::BevelShape;
  TBevel(QWidget* parent, Shape shape);
  Shape GetShape() const { return shape_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Shape shape_;
};

// The band between the keys (status_band.hpp): a line of text over the panels' bevel band, the
// whole message as its tooltip; a click on it puts it away.
class TStatusBand : public QLabel {
 public:
  explicit TStatusBand(QWidget* parent);
  void Show(const BandMessage& message);
  BandTone Tone() const { return tone_; }
  int TextWidth(BandTone tone, const std::string& utf8) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  static QFont FontOf(BandTone tone);

  BandTone tone_ = BandTone::kAlarm;
};

}  // namespace lunt::ui
