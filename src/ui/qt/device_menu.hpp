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
  std::optional<std::string> Save(const std::string& name) override;
  std::optional<std::string> Forget() override;

 private:
  // Writes the settings out; why not, when they could not be.
  std::optional<std::string> Written();

  QSettings& settings_;
};

// The device menu as a context menu owned by `parent`; its actions carry the device names in
// their data, and picking one acts on `choice`.
QMenu* BuildDeviceMenu(DeviceChoice& choice, QWidget* parent);

}  // namespace lunt::ui
