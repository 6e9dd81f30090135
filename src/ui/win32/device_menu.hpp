// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

#include <optional>
#include <string>

#include "device_choice.hpp"

namespace lunt::ui {

// The device chosen before, kept under HKEY_CURRENT_USER\Software\lunt.
class RegistryDeviceMemory : public RememberedDevice {
 public:
  std::optional<std::string> Load() const override;
  std::optional<std::string> Save(const std::string& name) override;
  std::optional<std::string> Forget() override;
  // A name remembered as the device's record named it (its first 31 characters, before the full
  // names) becomes the full name of the one device it names, and is kept so; one that names no
  // device, or several, stays as it is. Where the registry refuses the full name, this run still
  // uses it.
  void RenewShortenedName();

 private:
  std::optional<std::string> renewed_;  // the full name, where the registry refused it
};

// Shows the device menu at the screen point and acts on what is picked.
void RunDeviceMenu(DeviceChoice& choice, HWND owner, POINT at);

}  // namespace lunt::ui
