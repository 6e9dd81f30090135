// SPDX-License-Identifier: MIT
// The real window (offscreen), real clicks, the ALSA device and the private audio server: what
// the server receives must equal what lunt-tones renders for the same keys.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include "alsa_wave_out.hpp"
#include "captured_audio.hpp"
#include "keys.hpp"
#include "new_lunt.hpp"
#include "render.hpp"

namespace lunt::ui {
namespace {

TEST(WindowSoundPath, ClickedKeysArriveExactly) {
  test::CapturedAudio capture;
  ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  AlsaWaveOut device;
  TForm1 form(device);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const std::pair<TFreeButton*, Key> clicks[] = {
      {form.PairButtons[1], Key{Key::Kind::kCode, 1}},
      {form.FreeButton12, Key{Key::Kind::kFunction, 1}},
  };
  for (const auto& [button, key] : clicks) {
    SCOPED_TRACE(KeyName(key));
    const auto signal = RenderKey(4, key);
    const auto mark = capture.Mark();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    const auto captured = capture.Since(mark, signal.size() + 8000, std::chrono::seconds(5));
    EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "") << device.LastError();
  }
}

}  // namespace
}  // namespace lunt::ui
