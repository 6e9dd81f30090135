// SPDX-License-Identifier: MIT
#include "device_choice.hpp"

#include "audio_devices.hpp"
#include "sound_failure_text.hpp"

namespace lunt::ui {
DeviceChoice::DeviceChoice(PlatformWaveOut& device, RememberedDevice& memory,
                           const std::optional<std::string>& command_line)
    : device_(device), memory_(memory) {
  device_.SetDeviceName(command_line ? *command_line : memory_.Load().value_or(kDefault));
}

void DeviceChoice::Choose(const std::string& name) {
  device_.SetDeviceName(name);
  Tell(memory_.Save(name));
}

void DeviceChoice::Reset() {
  device_.SetDeviceName(kDefault);
  Tell(memory_.Forget());
}

void DeviceChoice::Tell(const std::optional<std::string>& why_not) {
  if (why_not) ReportChoiceNotRemembered(Current(), *why_not);
  if (chosen_) chosen_(!why_not);
}

DeviceMenuModel DeviceChoice::Menu() const {
  const std::string current = Current();
  DeviceMenuModel menu{"Устройство вывода", {}, "Сбросить на «default»"};
  for (const PcmDevice& d : PlayableDevicesWith(current, "выбрано ранее")) {
    // As the person knows it: the card's or the server's description, and the name to tell
    // devices of one description apart.
    const std::string label = d.description.empty() ? d.name : d.description + " (" + d.name + ")";
    menu.devices.push_back({d.name, label, d.name == current});
  }
  return menu;
}

}  // namespace lunt::ui
