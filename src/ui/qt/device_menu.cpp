// SPDX-License-Identifier: MIT
#include "device_menu.hpp"

#include <QActionGroup>

#include "quoted.hpp"

namespace lunt::ui {
namespace {

// Keeps the chosen output device in QSettings and turns the menu model of a DeviceChoice into a Qt
// menu. Save and Forget change the setting and pass on what Written finds: nothing on success,
// else the reason as text. The menu's actions call the DeviceChoice and do not touch the settings
// themselves.
const QString kKey = QStringLiteral("output/device");

}  // namespace

std::optional<std::string> SettingsDeviceMemory::Load() const {
  // A missing key and an empty stored name stay distinct: the first gives nullopt, the second an
  // empty string.
  if (!settings_.contains(kKey)) return std::nullopt;
  return settings_.value(kKey).toString().toStdString();
}

std::optional<std::string> SettingsDeviceMemory::Save(const std::string& name) {
  settings_.setValue(kKey, QString::fromStdString(name));
  return Written();
}

std::optional<std::string> SettingsDeviceMemory::Forget() {
  settings_.remove(kKey);
  return Written();
}

std::optional<std::string> SettingsDeviceMemory::Written() {
  settings_.sync();
  if (settings_.status() == QSettings::NoError) return std::nullopt;
  return "cannot write the settings file " + Quoted(settings_.fileName().toStdString());
}

QMenu* BuildDeviceMenu(DeviceChoice& choice, QWidget* parent) {
  const DeviceMenuModel model = choice.Menu();
  auto* menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSection(QString::fromStdString(model.title));
  // An action group is exclusive by default, so checking one device unchecks the others.
  auto* group = new QActionGroup(menu);
  for (const DeviceMenuModel::Entry& entry : model.devices) {
    QAction* action = menu->addAction(QString::fromStdString(entry.label));
    action->setCheckable(true);
    action->setChecked(entry.checked);
    action->setData(QString::fromStdString(entry.name));
    group->addAction(action);
    // The name is copied because the model ends with this function; choice is held by reference
    // and must outlive the menu.
    QObject::connect(action, &QAction::triggered, menu,
                     [&choice, name = entry.name] { choice.Choose(name); });
  }
  menu->addSeparator();
  QAction* reset = menu->addAction(QString::fromStdString(model.reset_label));
  reset->setData(QString());
  QObject::connect(reset, &QAction::triggered, menu, [&choice] { choice.Reset(); });
  return menu;
}

}  // namespace lunt::ui
