// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <random>

#include "expected_signals.hpp"
#include "keys.hpp"
#include "new_lunt.hpp"
#include "render.hpp"
#include "simulated_wave_out.hpp"

namespace lunt::ui {
namespace {

class Window : public ::testing::Test {
 protected:
  Window() {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  void Click(TFreeButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10)); }
  test::Samples Heard() const { return test::FromBytes(device.SubmittedBytes()); }

  SimulatedWaveOut device;
  TForm1 form{device};
};

TEST_F(Window, OpensInModeFourWithItsCodeButtons) {
  EXPECT_EQ(form.windowTitle(), "ЛУНТ");
  EXPECT_EQ(form.size(), QSize(631, 347));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.Mode(), 4);
  EXPECT_TRUE(form.Panel2->isVisible());
  EXPECT_FALSE(form.Panel1->isVisible());
  int shown = 0;
  for (int k = 1; k <= 30; ++k) shown += form.PairButtons[k]->isVisible();
  EXPECT_EQ(shown, 28);
  for (const int k : {27, 28}) {
    EXPECT_FALSE(form.PairButtons[k]->isVisible());
    EXPECT_FALSE(form.PairButtons[k]->isEnabled());
  }
  EXPECT_EQ(form.PairButtons[1]->Caption(), "3 - 8");
  EXPECT_EQ(form.PairButtons[1]->toolTip(), "1071/1241");
  EXPECT_EQ(form.PairButtons[1]->DrawColor(), 0x2E5A5Au);
  EXPECT_EQ(form.PairButtons[1]->geometry(), QRect(37, 6, 90, 35));
  EXPECT_EQ(form.PairButtons[30]->geometry(), QRect(529, 221, 90, 35));
  EXPECT_FALSE(form.FreeButton13->isVisible());
  EXPECT_EQ(form.FreeButton8->toolTip(), "1139 + 3100");
  EXPECT_EQ(form.FreeButton12->toolTip(), "3100");
  EXPECT_TRUE(form.FreeButton1->toolTip().isEmpty());
  EXPECT_EQ(form.GetTransmitter().State().TotalSamples, 12000);
}

TEST_F(Window, ModeTwoColoursCaptionsAndHints) {
  Click(form.FreeButton3);
  EXPECT_EQ(form.Mode(), 2);
  for (int k = 1; k <= 28; ++k) {
    EXPECT_TRUE(form.PairButtons[k]->isVisible()) << k;
    EXPECT_EQ(form.PairButtons[k]->DrawColor(), 0x004080u) << k;
  }
  EXPECT_FALSE(form.PairButtons[29]->isVisible());
  EXPECT_FALSE(form.PairButtons[30]->isVisible());
  EXPECT_TRUE(form.FreeButton13->isVisible());
  EXPECT_EQ(form.FreeButton13->toolTip(), "2227/2295");
  EXPECT_EQ(form.FreeButton12->toolTip(), "2295/2227");
  EXPECT_EQ(form.PairButtons[16]->Caption(), "17 - 16");
  EXPECT_EQ(form.PairButtons[16]->toolTip(), "1581/1547");
  for (int k = 1; k <= 30; ++k) EXPECT_TRUE(form.PairLabels[k]->isVisible());
}

TEST_F(Window, DtivGridColoursCaptionsAndHints) {
  Click(form.FreeButton4);
  EXPECT_TRUE(form.Panel1->isVisible());
  EXPECT_FALSE(form.Panel2->isVisible());
  for (int n = 1; n <= 11; ++n) EXPECT_FALSE(form.DtivButtons[n][n]->isVisible());
  EXPECT_EQ(form.DtivButtons[11][10]->DrawColor(), 0xFF8C8Cu);
  EXPECT_EQ(form.DtivButtons[7][6]->DrawColor(), 0x038769u);
  EXPECT_EQ(form.DtivButtons[6][7]->FontColor(), clMaroon);
  EXPECT_EQ(form.DtivButtons[7][6]->FontColor(), clWhite);
  EXPECT_EQ(form.DtivButtons[2][1]->FontColor(), clMaroon);
  EXPECT_EQ(form.DtivButtons[2][1]->toolTip(), "430/316");
  EXPECT_EQ(form.DtivButtons[1][3]->FontColor(), clWhite);
  EXPECT_EQ(form.DtivButtons[1][3]->toolTip(), "316/585");
  EXPECT_EQ(form.DtivButtons[1][2]->Caption(), "1 - 2");
  EXPECT_EQ(form.DtivButtons[11][11]->geometry(), QRect(558, 234, 55, 23));
  EXPECT_EQ(form.GetTransmitter().State().TotalSamples, 19200);
}

TEST_F(Window, BackToModeFourRestoresTheCodeButtonsAndTheCurrentModeChangesNothing) {
  const auto snapshot = [&] {
    std::vector<std::tuple<QString, QString, TColor, bool, bool>> s;
    for (int k = 1; k <= 30; ++k) {
      const TFreeButton* b = form.PairButtons[k];
      s.emplace_back(b->Caption(), b->toolTip(), b->DrawColor(), b->isVisibleTo(form.Panel2),
                     b->isEnabled());
    }
    return s;
  };
  const auto before = snapshot();
  Click(form.FreeButton4);
  Click(form.FreeButton1);
  EXPECT_EQ(snapshot(), before);
  Click(form.PairButtons[1]);  // leaves mode-4 timing; pressing ЛУНТ again must not reset it
  Click(form.FreeButton12);    // "Передача": 20000/20000
  Click(form.FreeButton1);
  EXPECT_EQ(form.GetTransmitter().State().TotalSamples, 40000);
}

TEST_F(Window, RealClicksSendTheKeysSignals) {
  Click(form.PairButtons[1]);
  EXPECT_EQ(Heard(), test::TwoToneSignal(1071, 1241, 12000, 6000));
  device.ClearRecord();
  Click(form.FreeButton12);
  EXPECT_EQ(Heard(), test::SteadySignal(3100, 0, 40000));
  device.ClearRecord();
  Click(form.FreeButton4);
  Click(form.DtivButtons[2][1]);
  EXPECT_EQ(Heard(), test::TwoToneSignal(430, 316, 19200, 6400));
  EXPECT_FALSE(form.GetTransmitter().Playing());
}

TEST_F(Window, ClicksDuringPlaybackAreRefusedButTheModeSwitches) {
  // A click that arrives while the signal plays, as the window's event processing delivers it.
  bool sent = false;
  auto* pump_target = form.PairButtons[2];
  QTimer::singleShot(0, [&] {
    Click(pump_target);  // refused: a signal plays
    Click(form.FreeButton13);
    sent = true;
  });
  Click(form.PairButtons[1]);
  EXPECT_TRUE(sent);
  EXPECT_EQ(device.Opens(), 1u);
  EXPECT_EQ(Heard(), test::TwoToneSignal(1071, 1241, 12000, 6000));

  device.ClearRecord();
  QTimer::singleShot(0, [&] { Click(form.FreeButton4); });
  Click(form.PairButtons[1]);
  EXPECT_EQ(form.Mode(), 1);
  EXPECT_TRUE(form.Panel1->isVisible());
  test::Samples expected = test::TwoToneSignal(1071, 1241, 12000, 6000);
  expected.resize(19200, 0);
  EXPECT_EQ(Heard(), expected);
}

TEST_F(Window, ClickWhileTheLastChunkPlaysIsRefusedAndForgotten) {
  // The second wait after everything was submitted is the one for the last chunk: no event
  // processing follows it inside the loop, and the key still shows pressed.
  const MemoryStream& stream = form.GetTransmitter().State().SampleStream;
  int waits_at_end = 0;
  bool clicked = false;
  device.OnWait([&] {
    if (stream.Position() != stream.Size() || ++waits_at_end != 2) return;
    clicked = true;
    // Queued as the window system delivers it, to be handled at the next event processing.
    TFreeButton* b = form.PairButtons[2];
    const QPointF at(10, 10);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held =
          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QCoreApplication::postEvent(
          b, new QMouseEvent(type, at, b->mapToGlobal(at), Qt::LeftButton, held, {}));
    }
  });
  Click(form.PairButtons[1]);
  QCoreApplication::processEvents();
  device.OnWait({});
  EXPECT_TRUE(clicked);
  EXPECT_EQ(device.Opens(), 1u);
  EXPECT_EQ(Heard(), test::TwoToneSignal(1071, 1241, 12000, 6000));

  device.ClearRecord();
  Click(form.PairButtons[2]);  // after the signal: plays
  EXPECT_EQ(Heard(), test::TwoToneSignal(1071, 1649, 12000, 6000));
}

// Closing the window while a signal plays: the signal is heard to its end, then the window
// closes and, being the last, ends the program's event loop (exec returns 0, not the watchdog's
// status).
TEST_F(Window, CloseDuringASignalClosesAfterItIsHeardWhole) {
  constexpr int kWatchdog = 99;
  bool closed_while_playing = true;
  QString notice;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {  // runs between the chunks
      form.close();
      closed_while_playing = !form.isVisible();
      if (form.SoundMessage->isVisible()) notice = form.SoundMessage->text();
    });
    Click(form.PairButtons[1]);
  });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(kWatchdog); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(closed_while_playing);
  EXPECT_EQ(notice, "Окно закроется, как только сигнал будет передан");  // the close was taken
  EXPECT_EQ(Heard(), test::TwoToneSignal(1071, 1241, 12000, 6000));
  EXPECT_FALSE(form.isVisible());
}

// From the keyboard: F1..F4 and the digits switch the mode by its number, the arrows move a
// focus frame (shown only once they are used) over the mode's keys, Space and Enter send the
// focused key with the look a click gives it.
TEST_F(Window, KeyboardSwitchesModesMovesTheFocusAndSends) {
  const std::pair<int, std::int32_t> switches[] = {
      {Qt::Key_F2, 2}, {Qt::Key_1, 1}, {Qt::Key_F3, 3}, {Qt::Key_2, 2}, {Qt::Key_F4, 4}};
  for (const auto& [key, mode] : switches) {
    QTest::keyClick(&form, static_cast<Qt::Key>(key));
    EXPECT_EQ(form.Mode(), mode) << key;
  }
  EXPECT_EQ(form.FocusedKey(), nullptr);  // the mouse-only look until an arrow is used
  QTest::keyClick(&form, Qt::Key_Right);
  EXPECT_EQ(form.FocusedKey(), form.PairButtons[1]);
  const struct {
    Qt::Key key;
    int code;
  } moves[] = {{Qt::Key_Right, 2}, {Qt::Key_Down, 7},  {Qt::Key_Left, 6},  {Qt::Key_Left, 6},
               {Qt::Key_Up, 1},    {Qt::Key_Right, 2}, {Qt::Key_Right, 3}, {Qt::Key_Right, 4},
               {Qt::Key_Right, 5}, {Qt::Key_Right, 5}};
  for (const auto& move : moves) {
    QTest::keyClick(&form, move.key);
    EXPECT_EQ(form.FocusedKey(), form.PairButtons[move.code]) << move.code;
  }
  for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}) QTest::keyClick(&form, key);
  ASSERT_EQ(form.FocusedKey(), form.PairButtons[2]);

  bool pressed_while_playing = false;
  device.OnWait([&] { pressed_while_playing = form.PairButtons[2]->ButtonState() == 0; });
  QTest::keyClick(&form, Qt::Key_Space);
  device.OnWait({});
  EXPECT_TRUE(pressed_while_playing);
  EXPECT_EQ(Heard(), test::TwoToneSignal(1071, 1649, 12000, 6000));  // code 2: tones 3 and 20
  device.ClearRecord();
  QTest::keyClick(&form, Qt::Key_Up);  // nothing above the first row: stays
  QTest::keyClick(&form, Qt::Key_Left);
  QTest::keyClick(&form, Qt::Key_Return);
  EXPECT_EQ(Heard(), test::TwoToneSignal(1071, 1241, 12000, 6000));  // code 1: tones 3 and 8

  // A mode switch puts the focus on the new mode's first key.
  QTest::keyClick(&form, Qt::Key_F1);
  EXPECT_EQ(form.FocusedKey(), form.DtivButtons[2][1]);
}

// The number labels stand left of their buttons without touching them: on the rendered window
// every code button's pixels are exactly its own look, rim included.
TEST_F(Window, NumberLabelsLeaveEveryCodeButtonWhole) {
  for (TFreeButton* mode_button : {form.FreeButton3, form.FreeButton2, form.FreeButton1}) {
    Click(mode_button);
    SCOPED_TRACE(form.Mode());
    const QImage window = form.grab().toImage();
    for (int k = 1; k <= 30; ++k) {
      TFreeButton* b = form.PairButtons[k];
      if (!b->isVisible()) continue;
      const QRect at(b->mapTo(&form, QPoint(0, 0)), b->size());
      const QImage own = b->grab().toImage().convertToFormat(window.format());
      EXPECT_EQ(window.copy(at), own) << "code button " << k;
    }
  }
}

// Random clicks on every kind of button and mode switches, during and between signals, through
// the real window on the simulated device.
TEST(WindowSoak, InvariantsHoldAfterEveryEvent) {
  SimulatedWaveOut device;
  TForm1 form(device);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  std::mt19937 rng(20261222);
  std::vector<TFreeButton*> all = {
      form.FreeButton1,  form.FreeButton2,  form.FreeButton3,  form.FreeButton4, form.FreeButton5,
      form.FreeButton6,  form.FreeButton7,  form.FreeButton8,  form.FreeButton9, form.FreeButton10,
      form.FreeButton11, form.FreeButton12, form.FreeButton13, form.FreeButton14};
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= 11; ++m) all.push_back(form.DtivButtons[n][m]);
  }
  for (int k = 1; k <= 30; ++k) all.push_back(form.PairButtons[k]);
  const auto pick = [&] {
    for (;;) {
      TFreeButton* b = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
      if (b->isVisible() && b->isEnabled()) return b;
    }
  };
  const auto check_idle = [&] {
    const Transmitter& tx = form.GetTransmitter();
    ASSERT_FALSE(tx.Playing());
    ASSERT_EQ(tx.State().SampleStream.Position(), 0);
    ASSERT_FALSE(device.IsOpen());
    ASSERT_EQ(form.Panel1->isVisible(), form.Mode() == 1);
    ASSERT_EQ(form.Panel2->isVisible(), form.Mode() != 1);
  };
  int nested_clicks = 0;
  int depth = 0;
  for (int event = 0; event < 10000; ++event) {
    TFreeButton* b = pick();
    const std::size_t submitted_before = device.Submissions().size();
    bool switched = false;
    // Now and then a click arrives while the signal plays.
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
      QTimer::singleShot(0, [&] {
        if (depth != 1) return;
        TFreeButton* inner = pick();
        const bool mode_key = inner->Tag() >= 1 && inner->Tag() <= 4 && inner->parent() == &form;
        const std::size_t opens = device.Opens();
        QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(5, 5));
        ++nested_clicks;
        switched |= mode_key;
        EXPECT_EQ(device.Opens(), opens);  // never a second signal inside the first
        EXPECT_EQ(form.Panel1->isVisible(), form.Mode() == 1);
      });
    }
    b->OnMouseDown = [&](TFreeButton*, auto...) { ++depth; };
    b->OnMouseUp = [&](TFreeButton*, auto...) { --depth; };
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    b->OnMouseDown = nullptr;
    b->OnMouseUp = nullptr;
    QCoreApplication::processEvents();
    check_idle();
    if (HasFatalFailure()) return;
    // What was heard is the key's own signal, or while a mode switch resized the stream under
    // it, a part of it followed by silence.
    const auto& subs = device.Submissions();
    if (subs.size() == submitted_before) continue;
    std::vector<std::uint8_t> heard;
    for (std::size_t s = submitted_before; s < subs.size(); ++s) {
      heard.insert(heard.end(), subs[s].bytes.begin(), subs[s].bytes.end());
    }
    const auto& stream = form.GetTransmitter().State().SampleStream.Bytes();
    if (!switched) {
      ASSERT_EQ(heard, stream) << "event " << event;
    } else {
      for (std::size_t n = 0; n < heard.size(); ++n) {
        ASSERT_TRUE(heard[n] == 0 || (n < stream.size() && heard[n] == stream[n]))
            << "event " << event << " byte " << n;
      }
    }
    device.ClearRecord();
  }
  EXPECT_GT(nested_clicks, 1000);
}

}  // namespace
}  // namespace lunt::ui
