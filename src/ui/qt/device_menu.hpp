// SPDX-License-Identifier: MIT
#pragma once

#include <QMenu>
#include <QSettings>
#include <optional>
#include <string>

#include "device_choice.hpp"

namespace lunt::ui {

// The device chosen before, kept in the program's settings.
class SettingsDeviceMemory : public RememberedDevice {
 public:
  explicit SettingsDeviceMemory(QSettings& settings) : settings_(settings) {}
  std::optional<std::string> Load() const override;
  void Save(const std::string& name) override;
  void Forget() override;

 private:
  QSettings& settings_;
};

// The device menu as a context menu owned by `parent`; its actions carry the device names in
// their data, and picking one acts on `choice`.
QMenu* BuildDeviceMenu(DeviceChoice& choice, QWidget* parent);

}  // namespace lunt::ui
