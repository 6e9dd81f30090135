// SPDX-License-Identifier: MIT
#include "device_menu.hpp"

#include <QActionGroup>

namespace lunt::ui {
namespace {

const QString kKey = QStringLiteral("output/device");

}  // namespace

std::optional<std::string> SettingsDeviceMemory::Load() const {
  if (!settings_.contains(kKey)) return std::nullopt;
  return settings_.value(kKey).toString().toStdString();
}

void SettingsDeviceMemory::Save(const std::string& name) {
  settings_.setValue(kKey, QString::fromStdString(name));
  settings_.sync();
}

void SettingsDeviceMemory::Forget() {
  settings_.remove(kKey);
  settings_.sync();
}

QMenu* BuildDeviceMenu(DeviceChoice& choice, QWidget* parent) {
  const DeviceMenuModel model = choice.Menu();
  auto* menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSection(QString::fromStdString(model.title));
  auto* group = new QActionGroup(menu);
  for (const DeviceMenuModel::Entry& entry : model.devices) {
    QAction* action = menu->addAction(QString::fromStdString(entry.label));
    action->setCheckable(true);
    action->setChecked(entry.checked);
    action->setData(QString::fromStdString(entry.name));
    group->addAction(action);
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
