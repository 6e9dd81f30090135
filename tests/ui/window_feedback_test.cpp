// SPDX-License-Identifier: MIT
// What the window tells the person when sound fails, and the choice of output device.
#include <gtest/gtest.h>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "alsa_wave_out.hpp"
#include "device_choice.hpp"
#include "new_lunt.hpp"
#include "simulated_wave_out.hpp"

namespace lunt::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Entry = std::pair<std::string, bool>;  // a device of the menu, and whether it is checked

void Click(TFreeButton* b) {
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
}

struct ShownWindow {
  explicit ShownWindow(WaveOutDevice& device) : form(device) {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  TForm1 form;
};

TEST(SoundMessage, OpenFailureIsShownAtOnceAndGoesWithTheNextSignal) {
  AlsaWaveOut device("lunt_no_such_device");
  ShownWindow w(device);
  EXPECT_FALSE(w.form.SoundMessage->isVisible());
  const auto clicked = Clock::now();
  Click(w.form.PairButtons[1]);
  EXPECT_LT(Clock::now() - clicked, 1s);
  ASSERT_TRUE(w.form.SoundMessage->isVisible());
  EXPECT_EQ(w.form.SoundMessage->text(),
            "Сигнал не воспроизведён: устройство «lunt_no_such_device»: устройство не найдено");
  EXPECT_EQ(w.form.focusWidget(), nullptr);  // it takes no focus
  // The message lies over the band between the keys: every key stays clickable.
  EXPECT_TRUE(w.form.SoundMessage->testAttribute(Qt::WA_TransparentForMouseEvents));

  device.SetPcmName("null");  // plays, heard by nobody
  Click(w.form.PairButtons[2]);
  EXPECT_FALSE(w.form.SoundMessage->isVisible());
  EXPECT_EQ(device.LastError(), "");
}

TEST(SoundMessage, DeviceStoppingMidSignalIsShownAndGoesAwayByItself) {
  SimulatedWaveOut device;
  ShownWindow w(device);
  device.StopAfterFinished(3);
  Click(w.form.PairButtons[1]);
  ASSERT_TRUE(w.form.SoundMessage->isVisible());
  EXPECT_TRUE(w.form.SoundMessage->text().startsWith("Сигнал прерван: устройство «»"))
      << w.form.SoundMessage->text().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form.SoundMessage->isVisible(); },
                              TForm1::kMessageTimeMs + 1000));
}

class DeviceMenu : public ::testing::Test {
 protected:
  QSettings Settings() const {
    return QSettings(dir.filePath("lunt.conf"), QSettings::IniFormat);
  }
  static std::vector<Entry> Entries(QMenu* menu) {
    std::vector<Entry> entries;
    for (QAction* a : menu->actions()) {
      const QString name = a->data().toString();
      if (a->isCheckable()) entries.emplace_back(name.toStdString(), a->isChecked());
    }
    return entries;
  }
  QTemporaryDir dir;
};

TEST_F(DeviceMenu, ListsThePlaybackDevicesWithTheCurrentOneChecked) {
  AlsaWaveOut device;
  QSettings settings = Settings();
  DeviceChoice choice(device, settings, std::nullopt);
  EXPECT_EQ(choice.Current(), "default");
  QWidget parent;
  const auto entries = Entries(choice.BuildMenu(&parent));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), Entry("default", true));
  EXPECT_NE(std::find(entries.begin(), entries.end(), Entry("null", false)),
            entries.end());
}

TEST_F(DeviceMenu, ChoiceIsRememberedTheCommandLineWinsAndResetForgets) {
  {
    AlsaWaveOut device;
    QSettings settings = Settings();
    DeviceChoice choice(device, settings, std::nullopt);
    QWidget parent;
    QMenu* menu = choice.BuildMenu(&parent);
    for (QAction* a : menu->actions()) {
      if (a->data().toString() == "null") a->trigger();
    }
    EXPECT_EQ(device.PcmName(), "null");
  }
  {  // the next run
    AlsaWaveOut device;
    QSettings settings = Settings();
    DeviceChoice choice(device, settings, std::nullopt);
    EXPECT_EQ(device.PcmName(), "null");
    QWidget parent;
    const auto entries = Entries(choice.BuildMenu(&parent));
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry("null", true)),
              entries.end());
  }
  {
    AlsaWaveOut device;
    QSettings settings = Settings();
    DeviceChoice choice(device, settings, std::string("plughw:7,0"));
    EXPECT_EQ(device.PcmName(), "plughw:7,0");
    choice.Reset();
    EXPECT_EQ(device.PcmName(), "default");
  }
  AlsaWaveOut device;
  QSettings settings = Settings();
  DeviceChoice choice(device, settings, std::nullopt);
  EXPECT_EQ(device.PcmName(), "default");
}

}  // namespace
}  // namespace lunt::ui
