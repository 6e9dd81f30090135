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
};

// Shows the device menu at the screen point and acts on what is picked.
void RunDeviceMenu(DeviceChoice& choice, HWND owner, POINT at);

}  // namespace lunt::ui
