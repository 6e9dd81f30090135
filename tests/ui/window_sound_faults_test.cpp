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
#include "keys.hpp"
#include "new_lunt.hpp"
#include "private_audio_server.hpp"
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
class WindowSoundFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  test::PrivateAudioServer server{::testing::UnitTest::GetInstance()->current_test_info()->name()};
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
  const auto signal = RenderKey(4, Key{Key::Kind::kCode, 1});
  const test::CapturedAudio capture = server.Capture();
  const auto mark = capture.Mark();
  Click(form.PairButtons[1]);
  const auto captured = capture.Since(mark, signal.size() + 8000, 5s);
  EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "") << device.LastError();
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
  const auto signal = RenderKey(4, Key{Key::Kind::kCode, 2});
  const test::CapturedAudio capture = server.Capture();
  const auto mark = capture.Mark();
  Click(form.PairButtons[2]);
  const auto captured = capture.Since(mark, signal.size() + 8000, 5s);
  EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "") << device.LastError();
}

}  // namespace
}  // namespace lunt::ui
