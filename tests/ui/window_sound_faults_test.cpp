// SPDX-License-Identifier: MIT
// The real window (offscreen) on the ALSA device while its private audio server is paused: the
// click that was playing ends within the bound, and during the pause the window switches modes,
// repaints, refuses nothing it should take and closes; once the server runs again a click plays
// whole.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <thread>

#include "alsa_wave_out.hpp"
#include "audio_server_test.hpp"
#include "keys.hpp"
#include "new_lunt.hpp"
#include "render.hpp"

namespace lunt::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

using test::kBeforeOpenBound;
using test::kMidPlayBound;

void Click(TFreeButton* b) {
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
}

// The window on the ALSA device, playing into a private server of the test's own.
class WindowSoundFaults : public test::AudioServerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AudioServerTest::SetUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // Clicks `button` and checks that the server received exactly the signal of mode 4's `key`.
  void ClickPlaysWhole(TFreeButton* button, const Key& key) {
    const auto signal = RenderKey(4, key);
    const test::CapturedAudio capture = server.Capture();
    const auto mark = capture.Mark();
    Click(button);
    const auto captured = capture.Since(mark, signal.size() + 8000, 5s);
    EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "") << device.LastError();
  }
  AlsaWaveOut device;
  TForm1 form{device};
};

TEST_F(WindowSoundFaults, WindowStaysLiveThroughAPausedServer) {
  Click(form.FreeButton4);
  ASSERT_EQ(form.Mode(), 1);

  Clock::time_point paused_at;
  QTimer::singleShot(1000, [&] {  // runs in the event processing between chunks
    server.Pause();
    paused_at = Clock::now();
  });
  Click(form.FreeButton6);  // "Циркуляр  2 / 11", 16.8 s
  EXPECT_LT(Seconds(Clock::now() - paused_at), kMidPlayBound);
  EXPECT_FALSE(form.GetTransmitter().Playing());

  // Still paused: the window works.
  Click(form.FreeButton1);
  EXPECT_EQ(form.Mode(), 4);
  EXPECT_TRUE(form.Panel2->isVisible());
  EXPECT_FALSE(form.grab().isNull());
  const auto pressed = Clock::now();
  Click(form.PairButtons[1]);
  EXPECT_LT(Seconds(Clock::now() - pressed), kBeforeOpenBound);
  form.close();
  EXPECT_FALSE(form.isVisible());

  server.Resume();
  std::this_thread::sleep_for(1s);  // the server plays out what it held of the cut-off signal
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ClickPlaysWhole(form.PairButtons[1], Key{Key::Kind::kCode, 1});
}

TEST_F(WindowSoundFaults, ServerKilledMidPlayThenRestartedPlaysTheNextClickWhole) {
  Clock::time_point killed_at;
  QTimer::singleShot(700, [&] {
    server.Kill();
    killed_at = Clock::now();
  });
  Click(form.FreeButton12);  // "Передача", 5 s
  EXPECT_LT(Seconds(Clock::now() - killed_at), test::kGoneServerBound);
  EXPECT_FALSE(form.GetTransmitter().Playing());
  EXPECT_NE(device.LastError(), "");

  ASSERT_TRUE(server.Start());
  ClickPlaysWhole(form.PairButtons[2], Key{Key::Kind::kCode, 2});
}

// A close while the signal waits for a paused server is taken at once, the band says the window
// will close once the signal is over, and the window goes when the request has ended. The
// window's events are served while the player waits for the device; a wait that held them off
// for its whole bound would take the close more than a second late.
TEST_F(WindowSoundFaults, CloseWhileTheServerIsPausedIsAcknowledgedAtOnce) {
  constexpr Seconds kTakenWithin{0.5};
  constexpr auto kCloseAfterPause = 300ms;
  Clock::time_point close_due;
  Clock::time_point close_taken;
  QString notice;
  bool visible_after_close = false;
  QTimer::singleShot(700, [&] {  // "1 - 2" of mode 4 is 1.5 s
    server.Pause();
    close_due = Clock::now() + kCloseAfterPause;
    while (Clock::now() < close_due) std::this_thread::sleep_for(5ms);
    // From here the player waits for a device that does not signal.
    QTimer::singleShot(0, [&] {
      close_taken = Clock::now();
      form.close();
      visible_after_close = form.isVisible();
      if (form.SoundMessage->isVisible()) notice = form.SoundMessage->text();
    });
  });
  Click(form.PairButtons[1]);
  server.Resume();
  ASSERT_NE(close_taken, Clock::time_point{}) << "the close was never taken";
  EXPECT_LT(Seconds(close_taken - close_due), kTakenWithin);
  EXPECT_TRUE(visible_after_close);
  EXPECT_EQ(notice, "Окно закроется, как только сигнал будет передан");
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace lunt::ui
