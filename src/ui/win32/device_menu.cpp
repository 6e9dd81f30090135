// SPDX-License-Identifier: MIT
#include "device_menu.hpp"

#include "sound_failure_text.hpp"
#include "windows_text.hpp"
#include "winmm_names.hpp"

namespace lunt::ui {
namespace {

// Keeps the chosen device name in the registry and shows a DeviceChoice's menu model as a native
// popup menu. Load answers from `renewed_` while that is set, else from the registry; Save and
// Forget clear it before they touch the registry. RenewShortenedName works through Load and Save
// and is the one place that sets it. RunDeviceMenu keeps no state of its own and passes the pick
// to the choice.
constexpr const wchar_t* kKey = L"Software\\lunt";
constexpr const wchar_t* kValue = L"device";
constexpr UINT kFirstDevice = 100;
constexpr UINT kResetItem = 1;

// Why the registry did not keep it; none when it did.
std::optional<std::string> Refused(LSTATUS status) {
  if (status == ERROR_SUCCESS) return std::nullopt;
  return "cannot write HKEY_CURRENT_USER\\Software\\lunt (error " + std::to_string(status) + ")";
}

// A menu takes "&" as the mark of the letter that chooses an entry: "&&" shows an "&" (a device
// named "Line In & Out").
std::wstring MenuText(const std::string& text) {
  std::wstring wide = Wide(text);
  // The search goes on behind the pair just made: "A&B" becomes "A&&B" and continues at index 3.
  // From at + 1 it would find the same "&" again without end.
  for (std::size_t at = wide.find(L'&'); at != std::wstring::npos; at = wide.find(L'&', at + 2)) {
    wide.insert(at, 1, L'&');
  }
  return wide;
}

}  // namespace

std::optional<std::string> RegistryDeviceMemory::Load() const {
  if (renewed_) return renewed_;
  wchar_t buffer[512];
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return Utf8(buffer);
}

std::optional<std::string> RegistryDeviceMemory::Save(const std::string& name) {
  // Without this, Load would go on answering with the renewed name after another device was
  // chosen.
  renewed_.reset();
  const std::wstring wide = Wide(name);
  return Refused(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_SZ, wide.c_str(),
                                 static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))));
}

std::optional<std::string> RegistryDeviceMemory::Forget() {
  renewed_.reset();
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
  // Nothing remembered is nothing to forget.
  return status == ERROR_FILE_NOT_FOUND ? std::nullopt : Refused(status);
}

void RegistryDeviceMemory::RenewShortenedName() {
  const std::optional<std::string> remembered = Load();
  if (!remembered) return;
  const std::optional<std::string> full = FullNameOfShortened(*remembered);
  if (!full) return;
  if (const std::optional<std::string> why_not = Save(*full)) {
    // Set after Save, which clears it.
    renewed_ = full;
    ReportChoiceNotRemembered(*full, *why_not);
  }
}

// The model is taken once and serves both the labels and the pick, so an index still means the
// same device if the device list changes while the menu is open.
void RunDeviceMenu(DeviceChoice& choice, HWND owner, POINT at) {
  const DeviceMenuModel model = choice.Menu();
  const HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, MenuText(model.title).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (std::size_t i = 0; i < model.devices.size(); ++i) {
    const DeviceMenuModel::Entry& entry = model.devices[i];
    AppendMenuW(menu, MF_STRING | (entry.checked ? MF_CHECKED : 0U),
                kFirstDevice + static_cast<UINT>(i), MenuText(entry.label).c_str());
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kResetItem, MenuText(model.reset_label).c_str());
  const auto picked = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
  DestroyMenu(menu);
  if (picked == kResetItem) {
    choice.Reset();
  } else if (picked >= kFirstDevice && picked - kFirstDevice < model.devices.size()) {
    choice.Choose(model.devices[picked - kFirstDevice].name);
  }
}

}  // namespace lunt::ui
