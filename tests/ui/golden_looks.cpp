// SPDX-License-Identifier: MIT
#include "golden_looks.hpp"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>

#include "new_lunt.hpp"
#include "simulated_wave_out.hpp"

namespace lunt::test {
namespace {

using ui::TFreeButton;

// One row of the button table. The name goes into the look's file name, so it must stay unique,
// and renaming a style orphans its golden images.
struct Style {
  const char* name;
  int width, height;
  // Runs once on a fresh button, after its geometry is set and before its window is shown.
  std::function<void(TFreeButton&)> set_up;
};

// The button styles of the window, each as the window sets it up.
std::vector<Style> Styles() {
  return {
      {"default", 83, 31, [](TFreeButton& b) { b.SetCaption("OK"); }},
      {"mode", 155, 31,
       [](TFreeButton& b) {
         b.SetDrawColor(3037786);
         b.SetBackColor(9289869);
         b.SetCaption("ЛУНТ");
       }},
      {"code", 90, 35,
       [](TFreeButton& b) {
         b.SetLightSize(0);
         b.Font().setBold(true);
         b.SetDrawDropShadow(false);
         b.SetDrawColor(0x2E5A5A);
         b.SetBackColor(ui::clMoneyGreen);
         b.SetCaption("3 - 8");
       }},
      {"grid", 55, 23,
       [](TFreeButton& b) {
         b.SetLightSize(0);
         b.Font().setBold(true);
         b.SetDrawDropShadow(false);
         b.SetDrawColor(231273);
         b.SetFontColor(ui::clMaroon);
         b.SetBackColor(ui::clMoneyGreen);
         b.SetCaption("1 - 2");
       }},
      {"circular", 295, 31,
       [](TFreeButton& b) {
         b.SetDrawColor(ui::clMaroon);
         b.SetBackColor(15790320);
         b.SetCaption("Циркуляр  2 / 7");
       }},
  };
}

// Packs the button's present state into a look named by style and state, for example
// "button-mode-up-unlit". The caption box needs no translation, because the composed image has the
// button's own coordinates.
Look ButtonLook(const Style& style, const char* state, const TFreeButton& b) {
  return {QString("button-%1-%2").arg(style.name, state), b.Compose(), {CaptionBox(b)}};
}

// Takes four looks of each style by driving one button through two real clicks. The steps depend
// on each other: the first full click is what separates the unlit pair from the lit pair, so a
// capture can't be moved on its own.
void AddButtonLooks(std::vector<Look>& looks) {
  for (const Style& style : Styles()) {
    QWidget parent;
    parent.resize(320, 60);
    // The parent owns the button and deletes it at the end of each pass, so no style inherits the
    // state of the one before.
    auto* b = new TFreeButton(&parent);
    b->setGeometry(5, 5, style.width, style.height);
    style.set_up(*b);
    parent.show();
    // A style whose window isn't exposed in time adds no looks at all.
    if (!QTest::qWaitForWindowExposed(&parent)) continue;
    looks.push_back(ButtonLook(style, "up-unlit", *b));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    looks.push_back(ButtonLook(style, "pressed-unlit", *b));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    looks.push_back(ButtonLook(style, "up-lit", *b));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    looks.push_back(ButtonLook(style, "pressed-lit", *b));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
  }
}

// Boxes are appended in the order findChildren returns the widgets. The test compares them as one
// joined string, so a changed order counts as a difference even when each box is the same.
void AddButtonBoxes(const QWidget& form, Look& look) {
  for (const QWidget* w : form.findChildren<QWidget*>()) {
    const auto* b = dynamic_cast<const TFreeButton*>(w);  // the button has no meta-object
    if (b == nullptr || !b->isVisible() || b->Caption().isEmpty()) continue;
    // Moves the box from button to form coordinates: a box at (3, 4) in a button at (100, 50) of
    // the form lands at (103, 54).
    look.text_boxes.push_back(CaptionBox(*b).translated(b->mapTo(&form, QPoint(0, 0))));
  }
}

// A label's text as its font sets it inside the label, so that the box's size shows the font.
void AddLabelBoxes(const QWidget& form, Look& look) {
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    const QRect text = QFontMetrics(label->font())
                           .boundingRect(label->contentsRect(),
                                         static_cast<int>(label->alignment()), label->text());
    look.text_boxes.push_back(text.translated(label->mapTo(&form, QPoint(0, 0))));
  }
}

void AddWindowLooks(std::vector<Look>& looks) {
  // Declared before the form that is given it, so it is destroyed after the form.
  SimulatedWaveOut device;
  ui::TForm1 form(device);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return;
  for (const auto& [mode, name] : {std::pair(4, "window-mode4"), std::pair(3, "window-mode3"),
                                   std::pair(2, "window-mode2"), std::pair(1, "window-mode1")}) {
    form.SetMode(mode);
    QCoreApplication::processEvents();
    // On a scaled screen the grabbed image is in device pixels while the boxes stay in logical
    // ones; the scale test multiplies them itself.
    Look look{name, form.grab().toImage(), {}};
    AddButtonBoxes(form, look);
    AddLabelBoxes(form, look);
    looks.push_back(std::move(look));
  }
  // The band that reports a failed signal, over the mode-4 panel.
  form.SetMode(4);
  // Must come before the click, whose attempt to open the device is the one that fails.
  device.FailNextOpen();
  QTest::mouseClick(form.PairButtons[1], Qt::LeftButton, {}, QPoint(10, 10));
  QCoreApplication::processEvents();
  Look look{"window-sound-message", form.grab().toImage(), {}};
  AddButtonBoxes(form, look);
  AddLabelBoxes(form, look);
  looks.push_back(std::move(look));
}

}  // namespace

// With every window exposed this gives 25 looks: five styles in four states, then five windows.
std::vector<Look> GoldenLooks() {
  std::vector<Look> looks;
  AddButtonLooks(looks);
  AddWindowLooks(looks);
  return looks;
}

int DifferingPixels(const Look& expected, const QImage& actual) {
  // Both sides go to one format, so a PNG's stored format can't make equal colours differ.
  const QImage a = expected.image.convertToFormat(QImage::Format_RGB32);
  const QImage b = actual.convertToFormat(QImage::Format_RGB32);
  // Images of different sizes count as wholly different: an expected 83 x 31 button gives 2573.
  if (a.size() != b.size()) return a.width() * a.height();
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      // QRect::contains includes the edges, so a box at x = 5 of width 10 masks columns 5 to 14.
      const bool in_text = std::any_of(expected.text_boxes.begin(), expected.text_boxes.end(),
                                       [&](const QRect& r) { return r.contains(x, y); });
      if (!in_text && a.pixel(x, y) != b.pixel(x, y)) ++differing;
    }
  }
  return differing;
}

}  // namespace lunt::test
