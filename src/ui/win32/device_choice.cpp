// SPDX-License-Identifier: MIT
#include "device_choice.hpp"

#include <vector>

#include "audio_devices.hpp"
#include "windows_text.hpp"

namespace lunt::ui {
namespace {

// Settles which waveOut device is played on and keeps the choice in the current user's registry.
// The constructor sets the starting name; from then on the device object holds the current one,
// and Current reads it back from there. RunMenu hands what is picked to Choose or Reset, which
// change the device first and the registry value after it.
constexpr const wchar_t* kKey = L"Software\\lunt";
constexpr const wchar_t* kValue = L"device";
constexpr const char* kDefault = "default";
constexpr UINT kFirstDevice = 100;
constexpr UINT kResetItem = 1;

std::optional<std::string> Remembered() {
  wchar_t buffer[512];
  DWORD size = sizeof(buffer);
  // The size is in bytes. A value that is missing, not a string or too long for the buffer counts
  // as nothing remembered.
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return Utf8(buffer);
}

}  // namespace

DeviceChoice::DeviceChoice(WinmmWaveOut& device, const std::optional<std::string>& command_line)
    : device_(device) {
  // A name from the command line holds for this run: it is not written to the registry, which is
  // not even read then.
  device_.SetDeviceName(command_line ? *command_line : Remembered().value_or(kDefault));
}

void DeviceChoice::Choose(const std::string& name) {
  device_.SetDeviceName(name);
  const std::wstring wide = Wide(name);
  RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_SZ, wide.c_str(),
                  static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void DeviceChoice::Reset() {
  device_.SetDeviceName(kDefault);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
}

void DeviceChoice::RunMenu(HWND owner, POINT at) {
  const std::string current = Current();
  const std::vector<PcmDevice> devices = PlaybackDevicesWith(current, "(выбрано)");
  const HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"Устройство вывода");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    std::string label = devices[i].name;
    if (!devices[i].description.empty()) label += " — " + devices[i].description;
    AppendMenuW(menu, MF_STRING | (devices[i].name == current ? MF_CHECKED : 0U),
                kFirstDevice + static_cast<UINT>(i), Wide(label).c_str());
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kResetItem, L"Сбросить на «default»");
  // TPM_RETURNCMD makes the call return the entry's id, 0 when the menu is dismissed. Id 102 is
  // devices[2].
  const auto picked = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
  DestroyMenu(menu);
  if (picked == kResetItem) {
    Reset();
  } else if (picked >= kFirstDevice && picked - kFirstDevice < devices.size()) {
    Choose(devices[picked - kFirstDevice].name);
  }
}

}  // namespace lunt::ui
