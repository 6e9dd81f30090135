// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "form_layout.hpp"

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

}  // namespace lunt::ui
