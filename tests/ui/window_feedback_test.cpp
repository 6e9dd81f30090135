// SPDX-License-Identifier: MIT
// What the window tells the person when sound fails, and the choice of output device.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <set>

#include "alsa_wave_out.hpp"
#include "device_choice.hpp"
#include "device_menu.hpp"
#include "new_lunt.hpp"
#include "simulated_wave_out.hpp"
#include "sound_failure_text.hpp"

namespace lunt::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Entry = std::pair<std::string, bool>;  // a device of the menu, and whether it is checked

void Click(TFreeButton* b) {
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
}

std::vector<TFreeButton*> AllButtons(TForm1& f) {
  std::vector<TFreeButton*> all = {f.FreeButton1,  f.FreeButton2,  f.FreeButton3,  f.FreeButton4,
                                   f.FreeButton5,  f.FreeButton6,  f.FreeButton7,  f.FreeButton8,
                                   f.FreeButton9,  f.FreeButton10, f.FreeButton11, f.FreeButton12,
                                   f.FreeButton13, f.FreeButton14};
  all.insert(all.end(), f.PairButtons.begin(), f.PairButtons.end());
  for (const auto& column : f.DtivButtons) all.insert(all.end(), column.begin(), column.end());
  return all;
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
  EXPECT_NE(w.form.focusWidget(), w.form.SoundMessage);  // it takes no focus
  // The message lies over the band between the keys: every key stays clickable.
  for (TFreeButton* key : AllButtons(w.form)) {
    if (key == nullptr || !key->isVisible()) continue;
    const QPoint centre = key->mapTo(&w.form, key->rect().center());
    EXPECT_EQ(w.form.childAt(centre), key) << key->Caption().toStdString();
  }
  EXPECT_EQ(w.form.SoundMessage->toolTip(), w.form.SoundMessage->text());

  device.SetDeviceName("null");  // plays, heard by nobody
  Click(w.form.PairButtons[2]);
  EXPECT_FALSE(w.form.SoundMessage->isVisible());
  EXPECT_EQ(device.LastError(), "");
}

TEST(SoundMessage, DeviceStoppingMidSignalIsShownUntilTheNextSignalOrAClick) {
  SimulatedWaveOut device;
  ShownWindow w(device);
  device.StopAfterFinished(3);
  Click(w.form.PairButtons[1]);
  ASSERT_TRUE(w.form.SoundMessage->isVisible());
  EXPECT_TRUE(w.form.SoundMessage->text().startsWith("Сигнал прерван: устройство «»"))
      << w.form.SoundMessage->text().toStdString();
  // Nothing puts it away by itself: a technician looking at the receiver sees it when they
  // look back.
  QTest::qWait(20'000);
  EXPECT_TRUE(w.form.SoundMessage->isVisible());
  QTest::mouseClick(w.form.SoundMessage, Qt::LeftButton);
  EXPECT_FALSE(w.form.SoundMessage->isVisible());
}

// A device name too long for the band is shortened in its middle: the start of the message and
// the reason always show, within the band; the tooltip has it whole.
TEST(SoundMessage, LongDeviceNameIsShortenedInTheMiddle) {
  const std::string name = "lunt_" + std::string(50, 'x') + "_no_such_device_end";  // 69 chars
  ASSERT_GE(name.size(), 60U);
  AlsaWaveOut device(name);
  ShownWindow w(device);
  Click(w.form.PairButtons[1]);
  ASSERT_TRUE(w.form.SoundMessage->isVisible());
  const QString text = w.form.SoundMessage->text();
  EXPECT_TRUE(text.startsWith("Сигнал не воспроизведён: устройство «lunt_")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("_end»: устройство не найдено")) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("…")));
  const QFontMetrics metrics(w.form.SoundMessage->font());
  EXPECT_LE(metrics.horizontalAdvance(text), w.form.SoundMessage->contentsRect().width());
  EXPECT_EQ(w.form.SoundMessage->toolTip().toStdString(),
            "Сигнал не воспроизведён: устройство «" + name + "»: устройство не найдено");
  // Inside the panel's border lines: the panel's left and right edge columns are not covered.
  const QRect band = w.form.SoundMessage->geometry();
  const QRect panel = w.form.Panel2->geometry();
  EXPECT_GT(band.left(), panel.left());
  EXPECT_LT(band.right(), panel.right());
}

// Only a failed signal is reported: a click refused while another signal plays shows nothing,
// during that signal or after it.
TEST(SoundMessage, RefusedClickShowsNothing) {
  SimulatedWaveOut device;
  ShownWindow w(device);
  bool refused_unseen = false;
  QTimer::singleShot(0, [&] {  // runs in the event processing between chunks
    Click(w.form.PairButtons[2]);
    refused_unseen = !w.form.SoundMessage->isVisible();
  });
  Click(w.form.PairButtons[1]);
  EXPECT_EQ(device.Opens(), 1u);
  EXPECT_TRUE(refused_unseen);
  EXPECT_FALSE(w.form.SoundMessage->isVisible());
}

// The band names the device and, for every problem it can tell, a reason of its own.
TEST(DeviceReasons, TheBandNamesTheDeviceAndADistinctReason) {
  const std::string device = "hw:1,0";
  std::set<std::string> reasons;
  for (const DeviceProblem p :
       {DeviceProblem::kNoServer, DeviceProblem::kNoAnswer, DeviceProblem::kBusy,
        DeviceProblem::kNotFound, DeviceProblem::kStopped, DeviceProblem::kFormat,
        DeviceProblem::kOther}) {
    const std::string text = SoundFailureText(SendResult::kOpenFailed, device, p);
    const std::string named = "«" + device + "»: ";
    const std::size_t at = text.find(named);
    ASSERT_NE(at, std::string::npos) << text;
    reasons.insert(text.substr(at + named.size()));
  }
  EXPECT_EQ(reasons.size(), 7u);
  EXPECT_EQ(SoundFailureText(SendResult::kOpenFailed, device, DeviceProblem::kBusy),
            "Сигнал не воспроизведён: устройство «hw:1,0»: устройство занято");
}

class DeviceMenu : public ::testing::Test {
 protected:
  // One run of the program as far as its device goes: the device, the settings file that
  // remembers the choice, and the choice, with the --device of the command line if one is given.
  struct ProgramRun {
    ProgramRun(const QString& settings_file, std::optional<std::string> command_line)
        : settings(settings_file, QSettings::IniFormat),
          choice(device, memory, std::move(command_line)) {}
    AlsaWaveOut device;
    QSettings settings;
    SettingsDeviceMemory memory{settings};
    DeviceChoice choice;
  };
  QString SettingsFile() const { return dir.filePath("lunt.conf"); }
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
  ProgramRun run(SettingsFile(), std::nullopt);
  EXPECT_EQ(run.choice.Current(), "default");
  QWidget parent;
  const auto entries = Entries(BuildDeviceMenu(run.choice, &parent));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), Entry("default", true));
  EXPECT_NE(std::find(entries.begin(), entries.end(), Entry("null", false)), entries.end());
}

TEST_F(DeviceMenu, ChoiceIsRememberedTheCommandLineWinsAndResetForgets) {
  {
    ProgramRun run(SettingsFile(), std::nullopt);
    QWidget parent;
    QMenu* menu = BuildDeviceMenu(run.choice, &parent);
    for (QAction* a : menu->actions()) {
      if (a->data().toString() == "null") a->trigger();
    }
    EXPECT_EQ(run.device.DeviceName(), "null");
  }
  {  // the next run
    ProgramRun run(SettingsFile(), std::nullopt);
    EXPECT_EQ(run.device.DeviceName(), "null");
    QWidget parent;
    const auto entries = Entries(BuildDeviceMenu(run.choice, &parent));
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry("null", true)), entries.end());
  }
  {  // a run with --device plays there for that run only
    ProgramRun run(SettingsFile(), std::string("plughw:7,0"));
    EXPECT_EQ(run.device.DeviceName(), "plughw:7,0");
  }
  {  // the run after it plays on the remembered choice again
    ProgramRun run(SettingsFile(), std::nullopt);
    EXPECT_EQ(run.device.DeviceName(), "null");
  }
  {
    ProgramRun run(SettingsFile(), std::string("plughw:7,0"));
    EXPECT_EQ(run.device.DeviceName(), "plughw:7,0");
    run.choice.Reset();
    EXPECT_EQ(run.device.DeviceName(), "default");
  }
  ProgramRun run(SettingsFile(), std::nullopt);
  EXPECT_EQ(run.device.DeviceName(), "default");
}

// The device in use is in view without opening anything when it is not "default": a quiet
// note in the band from the start, there again after a failure is followed by a signal that
// plays, gone once the choice is back on "default".
TEST_F(DeviceMenu, ANonDefaultDeviceIsNamedInTheBandFromTheStart) {
  ProgramRun run(SettingsFile(), std::string("null"));
  ShownWindow w(run.device);
  w.form.SetDeviceChoice(&run.choice);
  const QString note = QStringLiteral("Звук выводится на устройство «null»");
  ASSERT_TRUE(w.form.SoundMessage->isVisible());
  EXPECT_EQ(w.form.SoundMessage->text(), note);
  EXPECT_EQ(w.form.SoundMessage->Tone(), BandTone::kQuiet);

  run.choice.Choose("lunt_no_such_device");
  testing::internal::CaptureStderr();
  Click(w.form.PairButtons[1]);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(w.form.SoundMessage->Tone(), BandTone::kAlarm);
  run.choice.Choose("null");
  Click(w.form.PairButtons[1]);
  EXPECT_EQ(w.form.SoundMessage->text(), note);
  EXPECT_EQ(w.form.SoundMessage->Tone(), BandTone::kQuiet);

  run.choice.Reset();
  EXPECT_FALSE(w.form.SoundMessage->isVisible());
}

TEST_F(DeviceMenu, TheDefaultDeviceLeavesTheBandAway) {
  ProgramRun run(SettingsFile(), std::nullopt);
  ShownWindow w(run.device);
  w.form.SetDeviceChoice(&run.choice);
  EXPECT_FALSE(w.form.SoundMessage->isVisible());
}

TEST_F(DeviceMenu, AChoiceThatCannotBeRememberedIsReportedAndStillHolds) {
  // Places no settings file can be written to, even by root: a folder where the file should be,
  // and a file system that makes no files.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("lunt.conf")));
  const QString cases[] = {dir.filePath(QStringLiteral("lunt.conf")),
                           QStringLiteral("/proc/lunt-test/lunt.conf")};
  for (const QString& file : cases) {
    SCOPED_TRACE(file.toStdString());
    ProgramRun run(file, std::nullopt);
    ShownWindow w(run.device);
    w.form.SetDeviceChoice(&run.choice);
    testing::internal::CaptureStderr();
    for (QAction* a : BuildDeviceMenu(run.choice, &w.form)->actions()) {
      if (a->data().toString() == "null") a->trigger();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.device.DeviceName(), "null");
    ASSERT_TRUE(w.form.SoundMessage->isVisible());
    const QString text =
        QStringLiteral("Выбор устройства «null» не сохранён: он действует до закрытия программы");
    EXPECT_EQ(w.form.SoundMessage->text(), text);
    EXPECT_EQ(err, "lunt: " + text.toStdString() + " (cannot write the settings file '" +
                       file.toStdString() + "')\n");
  }
}

}  // namespace
}  // namespace lunt::ui
