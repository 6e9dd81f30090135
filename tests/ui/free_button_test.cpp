// SPDX-License-Identifier: MIT
#include "FreeButton.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QStyleHints>
#include <QTest>

namespace lunt::ui {
namespace {

using RGB = std::tuple<int, int, int>;

// Reads one pixel as a plain tuple, so a failed comparison prints three numbers. Alpha is dropped,
// and x and y must lie inside the image.
RGB At(const QImage& img, int x, int y) {
  const QColor c(img.pixel(x, y));
  return {c.red(), c.green(), c.blue()};
}

// Each TEST_F gets a fresh parent and button, so colours, handlers and light state set in one test
// never reach another.
class Button : public ::testing::Test {
 protected:
  Button() {
    parent.resize(200, 100);
    // Made before the parent is shown: Qt shows existing children along with their parent, while a
    // child added to a visible parent stays hidden until shown itself.
    button = new TFreeButton(&parent);
    button->move(10, 10);
    parent.show();
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
    // GoogleTest does not allow that in a constructor. On a timeout the failure is recorded and
    // the test body still runs.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
  }
  QWidget parent;
  TFreeButton* button;  // owned by parent
};

TEST_F(Button, NewButtonHoldsItsDefaults) {
  EXPECT_EQ(button->width(), 83);
  EXPECT_EQ(button->height(), 31);
  EXPECT_EQ(button->DrawColor(), 0x444444u);
  EXPECT_EQ(button->LightColor(), 0x88FF88u);
  // The getter gives the resolved system colour, not the symbolic constant; the next check would
  // fail if the constant were stored as it stands.
  EXPECT_EQ(button->BackColor(), GetSysColor(15));
  EXPECT_NE(button->BackColor(), clBtnFace);
  EXPECT_TRUE(button->Caption().isEmpty());
  EXPECT_EQ(button->FontColor(), clWhite);
  EXPECT_EQ(button->Font().pixelSize(), 13);
  EXPECT_EQ(button->Font().families().front(), "Verdana");
  EXPECT_FALSE(button->Font().bold());
  EXPECT_EQ(button->TextPosition(), TTextPosition::tpMiddleCenter);
  EXPECT_EQ(button->GlyphPosition(), TGlyphPosition::gpTopCenter);
  EXPECT_TRUE(button->Glyph().isNull());
  EXPECT_TRUE(button->TransparentGlyph() && button->DrawDropShadow() && button->DrawLight() &&
              button->AutoLightColor());
  EXPECT_EQ(button->LightSize(), 8);
  EXPECT_EQ(button->CustomColor(), TCustomColor::ccNone);
  // State 2 is the button at rest and 0 the pressed one, as the mouse tests below show.
  EXPECT_EQ(button->ButtonState(), 2);
  EXPECT_FALSE(button->LightOn());
  EXPECT_FALSE(button->testAttribute(Qt::WA_NativeWindow));
  EXPECT_FALSE(button->testAttribute(Qt::WA_OpaquePaintEvent));
}

// A system colour carries 0xFF in its top byte and an index in its low byte: 0x15 is index 21.
// Indices up to 0x18 resolve; 0x19, 0x1A and values with another top byte come back unchanged.
TEST(ButtonColours, ResolveShiftAndPresets) {
  EXPECT_EQ(TFreeButton::ResolveSysColor(0xFF000000), GetSysColor(0));
  EXPECT_EQ(TFreeButton::ResolveSysColor(0xFF000015), GetSysColor(21));
  for (const TColor c : {0xFF000019u, 0xFF00001Au, 0x1FFFFFFFu, 0x20000000u, 0x00444444u}) {
    EXPECT_EQ(TFreeButton::ResolveSysColor(c), c);
  }
  // Resolving twice must equal resolving once. A resolved colour has a zero top byte, so the
  // second call passes it through.
  for (TColor c = 0xFF000000; c <= 0xFF000018; ++c) {
    const TColor once = TFreeButton::ResolveSysColor(c);
    EXPECT_EQ(once >> 24, 0u);
    EXPECT_EQ(TFreeButton::ResolveSysColor(once), once);
  }
  // Each of the three colour bytes moves by the amount separately: 0x44 + 20 is 68 + 20 = 88, or
  // 0x58.
  EXPECT_EQ(TFreeButton::ShiftColor(0x00444444, 20, true), 0x00585858u);
  // Bytes saturate instead of carrying into their neighbour: 0x88 becomes 0x9C, while 0xFF stays
  // 0xFF.
  EXPECT_EQ(TFreeButton::ShiftColor(0x0088FF88, 20, true), 0x009CFF9Cu);
  EXPECT_EQ(TFreeButton::ShiftColor(0x000C0B0A, 100, false), 0u);
  // A system colour is not resolved here. Its raw bytes are shifted, 0x0F + 5 = 0x14 and 0 + 5 = 5
  // twice, and the top byte is cleared.
  EXPECT_EQ(TFreeButton::ShiftColor(0xFF00000F, 5, true), 0x00050514u);
  EXPECT_EQ(TFreeButton::ShiftColor(Rgb(60, 200, 30), 100, false), Rgb(0, 100, 0));
  TFreeButton b;
  // Without a preset the argument comes back; with one it is ignored. Red is in the low byte:
  // 37064 is 0x90C8, so red 200, green 144, blue 0.
  EXPECT_EQ(b.CustomColorValue(123), 123u);
  b.SetCustomColor(TCustomColor::ccBuffedGold);
  EXPECT_EQ(b.CustomColorValue(123), 37064u);
  b.SetCustomColor(TCustomColor::ccRose);
  EXPECT_EQ(b.CustomColorValue(0), 9329612u);
}

// Centred text sits 2 pixels left of the middle, a centred glyph does not: (79 - 30) / 2 = 24
// gives 22, but (79 - 16) / 2 = 31 stays. Left and top margins are 4, right and bottom ones 8, as
// in 79 - 16 - 8 = 55.
TEST(ButtonPlacement, AsymmetricMarginsAndTruncatedHalves) {
  const auto place = [](auto p, int w, int h, int iw, int ih, bool text) {
    return TFreeButton::PlaceItem(static_cast<int>(p), w, h, iw, ih, text);
  };
  EXPECT_EQ(place(TTextPosition::tpMiddleCenter, 79, 27, 30, 16, true), QPoint(22, 5));
  EXPECT_EQ(place(TGlyphPosition::gpTopCenter, 79, 27, 16, 16, false), QPoint(31, 4));
  EXPECT_EQ(place(TGlyphPosition::gpBottomRight, 79, 27, 16, 16, false), QPoint(55, 3));
  // Text wider than the face gives a negative half, which is truncated towards zero: (50 - 61) / 2
  // = -5, less 2 is -7. Rounding down would give -8.
  EXPECT_EQ(place(TTextPosition::tpMiddleCenter, 50, 27, 61, 16, true).x(), -7);
  EXPECT_EQ(place(TTextPosition::tpMiddleCenter, 51, 27, 60, 16, true).x(), -6);
  EXPECT_EQ(place(TTextPosition::tpMiddleBottom, 79, 27, 30, 16, true), QPoint(22, 3));
  EXPECT_EQ(place(TTextPosition::tpTopLeft, 79, 27, 30, 16, true), QPoint(4, 4));
  EXPECT_EQ(place(TTextPosition::tpMiddleRight, 79, 27, 30, 16, true), QPoint(41, 5));
}

// Face greys are offsets from the default DrawColor, 0x44 = 68: the inside is 68 + 15 = 83, the
// light bevel 68 + 45 = 113, the dark one 68 - 5 = 63. The 83 x 31 widget leaves 4 pixels right of
// and below the face for the shadow.
TEST_F(Button, UpLookOfTheDefaultButton) {
  const QImage img = button->Compose();
  // Face 79 x 27 at (0, 0): rims, inside, bevels.
  EXPECT_EQ(At(img, 0, 0), At(img, 82, 0));  // rounded corner and margin keep BackColor
  const RGB back = At(img, 82, 0);
  EXPECT_EQ(back, RGB(240, 240, 240));
  EXPECT_EQ(At(img, 40, 0), RGB(123, 123, 123));
  EXPECT_EQ(At(img, 40, 1), RGB(73, 73, 73));
  EXPECT_EQ(At(img, 40, 3), RGB(113, 113, 113));
  EXPECT_EQ(At(img, 40, 4), RGB(113, 113, 113));
  EXPECT_EQ(At(img, 3, 15), RGB(113, 113, 113));
  EXPECT_EQ(At(img, 4, 15), RGB(113, 113, 113));
  EXPECT_EQ(At(img, 40, 10), RGB(83, 83, 83));
  EXPECT_EQ(At(img, 40, 24), RGB(63, 63, 63));
  EXPECT_EQ(At(img, 76, 15), RGB(63, 63, 63));
  EXPECT_EQ(At(img, 78, 13), RGB(123, 123, 123));
  // Indicator: outline Light -60, unlit fill Light -20, corners at (71,19), (71,11), (63,19).
  EXPECT_EQ(At(img, 71, 15), RGB(28, 28, 28));
  // With AutoLightColor on, Light is DrawColor + 20 = 88, not the LightColor property: the outline
  // is 88 - 60 = 28 and the unlit fill 88 - 20 = 68.
  EXPECT_EQ(At(img, 67, 19), RGB(28, 28, 28));
  EXPECT_EQ(At(img, 69, 17), RGB(68, 68, 68));
  // Cast shadow from the face outwards, and the corner pixels.
  EXPECT_EQ(At(img, 79, 15), RGB(140, 140, 140));
  // The shadow fades by 25 a pixel towards the background of 240: 140, 165, 190, 215.
  EXPECT_EQ(At(img, 80, 15), RGB(165, 165, 165));
  EXPECT_EQ(At(img, 81, 15), RGB(190, 190, 190));
  EXPECT_EQ(At(img, 82, 15), RGB(215, 215, 215));
  EXPECT_EQ(At(img, 79, 3), back);  // vertical lines begin at y 4 or 5
  EXPECT_EQ(At(img, 79, 4), RGB(140, 140, 140));
  EXPECT_EQ(At(img, 81, 4), back);
  EXPECT_EQ(At(img, 3, 27), back);  // horizontal lines end at x 4 or 5
  EXPECT_EQ(At(img, 4, 27), RGB(140, 140, 140));
  EXPECT_EQ(At(img, 4, 29), back);
  EXPECT_EQ(At(img, 5, 29), RGB(190, 190, 190));
  EXPECT_EQ(At(img, 78, 26), RGB(140, 140, 140));
  EXPECT_EQ(At(img, 80, 28), RGB(190, 190, 190));
  EXPECT_EQ(At(img, 82, 30), back);
}

TEST_F(Button, PressedLookAndLightToggling) {
  std::vector<std::string> events;
  // The generic pack takes whatever further arguments the handler is passed; only the button
  // matters here.
  button->OnMouseDown = [&](TFreeButton* b, auto...) {
    events.push_back("down " + std::to_string(b->ButtonState()));
  };
  // The click handler runs while the button is still down. The pressed face lies 2 pixels further
  // right and down, so (42, 2) here matches (40, 0) of the up look, and (1, 15) shows the
  // background.
  button->onClick = [&](TFreeButton* b) {
    events.push_back("click " + std::to_string(b->ButtonState()));
    const QImage img = b->grab().toImage();  // what is on screen while the handler runs
    EXPECT_EQ(At(img, 42, 2), RGB(108, 108, 108));
    EXPECT_EQ(At(img, 42, 3), RGB(28, 28, 28));
    EXPECT_EQ(At(img, 42, 12), RGB(68, 68, 68));
    EXPECT_EQ(At(img, 1, 15), RGB(240, 240, 240));
    EXPECT_EQ(At(img, 81, 15), RGB(140, 140, 140));
    EXPECT_EQ(At(img, 82, 15), RGB(190, 190, 190));
    EXPECT_EQ(At(img, 71, 19), RGB(48, 48, 48));  // unlit fill, pressed
  };
  button->OnMouseUp = [&](TFreeButton* b, auto...) {
    events.push_back("up " + std::to_string(b->ButtonState()));
  };
  const int paints = button->Paints();
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 15));
  QCoreApplication::processEvents();  // the press is taken once no double click came with it
  EXPECT_EQ(button->ButtonState(), 0);
  EXPECT_GT(button->Paints(), paints);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 15));
  // The order and the states are both part of the contract: OnMouseDown runs before the state
  // changes, onClick and OnMouseUp before it returns to 2.
  EXPECT_EQ(events, (std::vector<std::string>{"down 2", "click 0", "up 0"}));
  EXPECT_EQ(button->ButtonState(), 2);
  EXPECT_TRUE(button->LightOn());
  // The lit fill is Light + 20 = 108, against 68 when unlit.
  EXPECT_EQ(At(button->grab().toImage(), 69, 17), RGB(108, 108, 108));  // lit, up

  // Released outside: no click, the light still toggles.
  events.clear();
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 15));
  // The point is in the button's own coordinates, and x 200 is well past its width of 83.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 15));
  EXPECT_EQ(events, (std::vector<std::string>{"down 2", "up 0"}));
  EXPECT_FALSE(button->LightOn());

  // The handler's pixel checks expect an indicator, which the next line switches off, so it must
  // go before the last click.
  button->onClick = nullptr;
  button->SetDrawLight(false);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 15));
  EXPECT_FALSE(button->LightOn());
}

TEST_F(Button, DoubleClickGivesOneClickAndTogglesTwice) {
  int clicks = 0, doubles = 0;
  std::vector<int> states_at_down;
  button->onClick = [&](TFreeButton*) { ++clicks; };
  button->onDblClick = [&](TFreeButton*) { ++doubles; };
  button->OnMouseDown = [&](TFreeButton* b, auto...) {
    states_at_down.push_back(b->ButtonState());
  };
  // What the toolkit delivers for a fast double click: press, release, press, double click,
  // release, close together in time.
  const QPoint at(40, 15);
  // Events are built by hand with their own timestamps, so the gap between the presses is 120 ms
  // however slowly the machine runs. sendEvent() delivers each one before it returns.
  const auto send = [&](QEvent::Type type, quint64 ms) {
    QMouseEvent e(type, at, button->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
    e.setTimestamp(ms);
    QApplication::sendEvent(button, &e);
  };
  send(QEvent::MouseButtonPress, 100000);
  send(QEvent::MouseButtonRelease, 100050);
  // Counted after the first click is over, so the comparison below covers just the second press
  // and the double click.
  const int paints = button->Paints();
  send(QEvent::MouseButtonPress, 100120);
  send(QEvent::MouseButtonDblClick, 100120);
  EXPECT_EQ(button->ButtonState(), 2);  // no pressed look on the second press
  EXPECT_EQ(button->Paints(), paints);
  send(QEvent::MouseButtonRelease, 100170);
  EXPECT_EQ(states_at_down, (std::vector<int>{2, 2}));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(button->ButtonState(), 2);
  // Each of the two releases toggles the light, so it ends as it began.
  EXPECT_FALSE(button->LightOn());
}

// Two buttons clicked A, B, A within the double-click time: the toolkit reports no double click
// (another press came between), so the second press on A is a press of its own and clicks.
TEST(Buttons, PressAfterAPressElsewhereIsANewPress) {
  QWidget parent;
  parent.resize(300, 100);
  auto* a = new TFreeButton(&parent);
  auto* b = new TFreeButton(&parent);
  a->move(10, 10);
  b->move(150, 10);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  std::string clicks;
  a->onClick = [&](TFreeButton*) { clicks += 'A'; };
  b->onClick = [&](TFreeButton*) { clicks += 'B'; };
  int doubles = 0;
  a->onDblClick = [&](TFreeButton*) { ++doubles; };
  constexpr int kApartMs = 70;  // well inside any double-click time
  // The delay makes QTest wait before it sends the mouse events, which keeps the presses apart yet
  // close enough to count as fast.
  for (TFreeButton* button : {a, b, a}) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 15), kApartMs);
  }
  EXPECT_EQ(clicks, "ABA");
  EXPECT_EQ(doubles, 0);
  // The same button twice in that time is a double click: one click and one double click.
  clicks.clear();
  // Waits out the double-click time, with 50 ms to spare, so that the last click on A cannot pair
  // with the first press of the double click.
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  QTest::mouseDClick(a, Qt::LeftButton, {}, QPoint(20, 15));
  EXPECT_EQ(doubles, 1);
}

// The system takes the mouse away during a press (another window grabs it): the button comes up
// as on a release outside it, without a click, and the later release does nothing more.
TEST_F(Button, LostMouseGrabReleasesWithoutAClick) {
  int clicks = 0, ups = 0;
  button->onClick = [&](TFreeButton*) { ++clicks; };
  button->OnMouseUp = [&](TFreeButton*, auto...) { ++ups; };
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 15));
  QCoreApplication::processEvents();
  // Fatal, since losing the grab means nothing unless the button is really down.
  ASSERT_EQ(button->ButtonState(), 0);
  // Sent directly, in place of a real grab by another window.
  QEvent ungrab(QEvent::UngrabMouse);
  QApplication::sendEvent(button, &ungrab);
  EXPECT_EQ(button->ButtonState(), 2);
  EXPECT_EQ(ups, 1);
  // The release that arrives late finds no press to end, so both counts stay as they were.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 15));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(ups, 1);
}

TEST_F(Button, SettersAskForARepaintEvenWhenTheValueIsTheSame) {
  const int before = button->RepaintRequests();
  button->SetDrawColor(button->DrawColor());
  button->SetLightSize(8);
  button->SetCaption(button->Caption());
  // Three setters, three requests: none of them skips the request because the value is unchanged.
  EXPECT_EQ(button->RepaintRequests(), before + 3);
  button->Font().setBold(true);  // in place: no request
  EXPECT_EQ(button->RepaintRequests(), before + 3);
  QFont other("DejaVu Sans");
  button->SetFont(other, clMaroon);
  // Changed after SetFont() to show that the button keeps a font of its own.
  other.setItalic(true);
  EXPECT_FALSE(button->Font().italic());
  button->SetBackColor(clBtnFace);
  EXPECT_EQ(button->BackColor(), GetSysColor(15));
}

// A preset takes the place of DrawColor: the face is (200, 144, 0) + 15 and 0x123456 leaves no
// trace.
TEST_F(Button, CustomColourLightSizeAndSwitchesChangeTheLook) {
  button->SetCustomColor(TCustomColor::ccBuffedGold);  // (200, 144, 0)
  button->SetDrawColor(0x123456);
  QImage img = button->Compose();
  EXPECT_EQ(At(img, 40, 10), RGB(215, 159, 15));
  EXPECT_EQ(At(img, 69, 17), RGB(200, 144, 0));  // Light -20 of the preset +20
  button->SetAutoLightColor(false);
  button->SetLightColor(Rgb(100, 100, 100));
  img = button->Compose();
  // With the automatic light off, LightColor counts and the preset does not touch it: 100 - 20 =
  // 80.
  EXPECT_EQ(At(img, 69, 17), RGB(80, 80, 80));
  button->SetLightSize(0);
  img = button->Compose();
  // Size 0 removes fill and outline alike, so both points show the face. Switching DrawLight off
  // at size 8 has the same effect at the fill.
  EXPECT_EQ(At(img, 69, 17), RGB(215, 159, 15));
  EXPECT_EQ(At(img, 71, 19), RGB(215, 159, 15));
  button->SetLightSize(8);
  button->SetDrawLight(false);
  EXPECT_EQ(At(button->Compose(), 69, 17), RGB(215, 159, 15));
}

// The glyph's origin lands at (4, 4), so image (15, 15) is glyph (11, 11) in the blue square and
// (29, 6) is the green pixel (25, 2). Its 30 rows would reach row 33, but the face ends at row 26.
TEST_F(Button, GlyphTransparencyAndClippingToTheFace) {
  QImage glyph(30, 30, QImage::Format_RGB32);
  glyph.fill(QColor(255, 0, 0));
  for (int y = 10; y < 20; ++y) {
    for (int x = 10; x < 20; ++x) glyph.setPixel(x, y, qRgb(0, 0, 255));
  }
  glyph.setPixel(25, 2, qRgb(0, 255, 0));
  button->SetDrawLight(false);
  button->SetGlyph(glyph);
  button->SetGlyphPosition(TGlyphPosition::gpTopLeft);  // at (4, 4), reaching past the face
  QImage img = button->Compose();
  EXPECT_EQ(At(img, 5, 5), RGB(83, 83, 83));  // the top-left colour is transparent
  EXPECT_EQ(At(img, 15, 15), RGB(0, 0, 255));
  EXPECT_EQ(At(img, 29, 6), RGB(0, 255, 0));
  EXPECT_EQ(At(img, 20, 27), RGB(140, 140, 140));  // clipped: the shadow below the face
  button->SetTransparentGlyph(false);
  img = button->Compose();
  EXPECT_EQ(At(img, 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(At(img, 20, 26), RGB(255, 0, 0));  // last face row
  EXPECT_EQ(At(img, 20, 27), RGB(140, 140, 140));
}

}  // namespace
}  // namespace lunt::ui
