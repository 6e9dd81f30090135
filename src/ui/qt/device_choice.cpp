// SPDX-License-Identifier: MIT
#include "device_choice.hpp"

#include <QActionGroup>

#include "audio_devices.hpp"
#include "quoted.hpp"
#include "sound_failure_text.hpp"

namespace lunt::ui {
namespace {

// Selects the ALSA output by name, remembers it in the settings and offers it in a context menu.
// The device itself holds the current name, which the menu's check mark is taken from; the
// settings supply it just once, in the constructor. Choose and Reset switch the device first and
// then call Save, so a failed write is reported while the new output stays in use.
const QString kKey = QStringLiteral("output/device");
constexpr const char* kDefault = "default";

}  // namespace

DeviceChoice::DeviceChoice(AlsaWaveOut& device, QSettings& settings,
                           const std::optional<std::string>& command_line)
    : device_(device), settings_(settings) {
  // A name from the command line is used but not stored, so the remembered device survives for a
  // later start without one.
  if (command_line) {
    device_.SetPcmName(*command_line);
  } else {
    device_.SetPcmName(
        settings_.value(kKey, QString::fromLatin1(kDefault)).toString().toStdString());
  }
}

void DeviceChoice::Choose(const std::string& name) {
  device_.SetPcmName(name);
  settings_.setValue(kKey, QString::fromStdString(name));
  Save();
}

void DeviceChoice::Reset() {
  device_.SetPcmName(kDefault);
  settings_.remove(kKey);
  Save();
}

void DeviceChoice::Save() {
  // QSettings normally delays its writes; sync() forces this one, so that status() can tell of a
  // failure now.
  settings_.sync();
  if (settings_.status() == QSettings::NoError || !report_) return;
  report_(DeviceChoiceNotSavedText(Current()),
          "cannot write the settings file " + Quoted(settings_.fileName().toStdString()));
}

QMenu* DeviceChoice::BuildMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSection(QStringLiteral("Устройство вывода"));
  auto* group = new QActionGroup(menu);
  const std::vector<PcmDevice> devices = PlaybackDevicesWith(Current(), "(выбрано)");
  for (const PcmDevice& d : devices) {
    const QString name = QString::fromStdString(d.name);
    QString label = name;
    if (!d.description.empty())
      label += QStringLiteral(" — ") + QString::fromStdString(d.description);
    QAction* action = menu->addAction(label);
    action->setCheckable(true);
    action->setChecked(d.name == Current());
    action->setData(name);
    group->addAction(action);
    // The name is copied into the handler, but this object is held by pointer and must outlive the
    // menu.
    QObject::connect(action, &QAction::triggered, menu,
                     [this, name] { Choose(name.toStdString()); });
  }
  menu->addSeparator();
  QAction* reset = menu->addAction(QStringLiteral("Сбросить на «default»"));
  reset->setData(QString());
  QObject::connect(reset, &QAction::triggered, menu, [this] { Reset(); });
  return menu;
}

}  // namespace lunt::ui
