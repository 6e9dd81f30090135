// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

#include <optional>
#include <string>

#include "winmm_wave_out.hpp"

namespace lunt::ui {

// Which waveOut device the window plays on: the one named on the command line, else the one
// chosen before (remembered under HKEY_CURRENT_USER\Software\lunt), else "default". The
// window's context menu lists the devices with the current one checked, and a way back to
// "default".
class DeviceChoice {
 public:
  DeviceChoice(WinmmWaveOut& device, const std::optional<std::string>& command_line);

  std::string Current() const { return device_.DeviceName(); }
  void Choose(const std::string& name);
  void Reset();
  // Shows the menu at the screen point and acts on what is picked.
  void RunMenu(HWND owner, POINT at);

 private:
  WinmmWaveOut& device_;
};

}  // namespace lunt::ui
