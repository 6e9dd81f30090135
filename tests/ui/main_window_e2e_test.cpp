// SPDX-License-Identifier: MIT
// The real window (offscreen), real clicks, the ALSA device and the private audio server: what
// the server receives must equal what lunt-tones renders for the same keys.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include "alsa_wave_out.hpp"
#include "audio_devices.hpp"
#include "captured_audio.hpp"
#include "device_choice.hpp"
#include "keys.hpp"
#include "new_lunt.hpp"
#include "render.hpp"
#include "sound.hpp"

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

class NoMemory : public RememberedDevice {
 public:
  std::optional<std::string> Load() const override { return std::nullopt; }
  std::optional<std::string> Save(const std::string&) override { return std::nullopt; }
  std::optional<std::string> Forget() override { return std::nullopt; }
};

// Whether the device opens for the program's format, as a signal's playing would open it.
bool Opens(const std::string& name) {
  AlsaWaveOut device(name);
  WavePlayer player(device);
  player.InitWaveFormat();
  const bool opened = player.OpenWaveOut() == 0;
  player.CloseWaveOut();
  return opened;
}

// The device menu offers exactly the devices that can play: every entry chosen and clicked plays
// without a failure ("default" is heard at the server whole), and every device left out fails
// to open.
TEST(WindowSoundPath, EveryDeviceTheMenuOffersPlays) {
  test::CapturedAudio capture;
  ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  AlsaWaveOut device;
  NoMemory memory;
  DeviceChoice choice(device, memory, std::nullopt);
  TForm1 form(device);
  form.SetDeviceChoice(&choice);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const DeviceMenuModel menu = choice.Menu();
  ASSERT_FALSE(menu.devices.empty());
  EXPECT_EQ(menu.devices.front().name, "default");
  std::vector<std::string> offered;
  const auto signal = RenderKey(4, Key{Key::Kind::kCode, 1});
  for (const DeviceMenuModel::Entry& entry : menu.devices) {
    SCOPED_TRACE(entry.name);
    offered.push_back(entry.name);
    choice.Choose(entry.name);
    const auto mark = capture.Mark();
    QTest::mouseClick(form.PairButtons[1], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(form.SoundMessage->Tone() == BandTone::kQuiet || !form.SoundMessage->isVisible())
        << form.SoundMessage->text().toStdString();
    if (entry.name == "default") {
      const auto captured = capture.Since(mark, signal.size() + 8000, std::chrono::seconds(5));
      EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "");
    }
  }
  for (const PcmDevice& d : PlaybackDevices()) {
    if (std::find(offered.begin(), offered.end(), d.name) != offered.end()) continue;
    EXPECT_FALSE(Opens(d.name)) << d.name << " plays but is not offered";
  }
}

}  // namespace
}  // namespace lunt::ui
