// SPDX-License-Identifier: MIT
// The full names of the waveOut and waveIn devices, from their audio endpoints (the Core Audio
// device that each waveOut device plays to or each waveIn device records from, which WinMM names
// by its endpoint ID).
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <mmddk.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>
#include <propidl.h>

#include <charconv>

#include "windows_text.hpp"
#include "winmm_names.hpp"

namespace lunt {
namespace {

// PKEY_Device_FriendlyName, the endpoint's name as the sound settings show it (defined here: the
// header's definition needs a library of GUIDs).
constexpr PROPERTYKEY kFriendlyName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// COM on this thread for as long as it lives, if it was not there already in some form.
class ComOnThisThread {
 public:
  // CoInitializeEx also succeeds when COM already runs here in the same mode, and that call needs
  // its CoUninitialize too. It fails when the thread is in another mode; COM is then usable but
  // not ours to end.
  ComOnThisThread() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComOnThisThread() {
    if (started_) CoUninitialize();
  }
  ComOnThisThread(const ComOnThisThread&) = delete;
  ComOnThisThread& operator=(const ComOnThisThread&) = delete;

 private:
  bool started_;
};

// Releases a COM interface.
template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() {
    if (p_ != nullptr) p_->Release();
  }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  // For calls that hand back an interface. The pointer must still be null, as a held one would be
  // overwritten without its Release.
  Interface** Out() { return &p_; }
  Interface* operator->() const { return p_; }
  Interface& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Interface* p_ = nullptr;
};

// What differs between the two directions: the handle type, the message and capability calls.
struct WaveOutCalls {
  using Handle = HWAVEOUT;
  using Caps = WAVEOUTCAPSW;
  static UINT Count() { return waveOutGetNumDevs(); }
  static MMRESULT GetCaps(UINT id, Caps& caps) {
    return waveOutGetDevCapsW(id, &caps, sizeof caps);
  }
  static MMRESULT Message(UINT id, UINT message, DWORD_PTR first, DWORD_PTR second) {
    // WinMM takes a device number cast to a handle for these queries, so the device need not be
    // opened.
    return waveOutMessage(reinterpret_cast<Handle>(static_cast<UINT_PTR>(id)), message, first,
                          second);
  }
};
struct WaveInCalls {
  using Handle = HWAVEIN;
  using Caps = WAVEINCAPSW;
  static UINT Count() { return waveInGetNumDevs(); }
  static MMRESULT GetCaps(UINT id, Caps& caps) { return waveInGetDevCapsW(id, &caps, sizeof caps); }
  static MMRESULT Message(UINT id, UINT message, DWORD_PTR first, DWORD_PTR second) {
    return waveInMessage(reinterpret_cast<Handle>(static_cast<UINT_PTR>(id)), message, first,
                         second);
  }
};

// Asks for the size first, then for the string itself. Empty when either query fails, which makes
// the caller fall back to the capability name.
template <typename Calls>
std::wstring EndpointId(UINT device) {
  ULONG size = 0;
  if (Calls::Message(device, DRV_QUERYFUNCTIONINSTANCEIDSIZE, reinterpret_cast<DWORD_PTR>(&size),
                     0) != MMSYSERR_NOERROR ||
      size < sizeof(wchar_t)) {
    return {};
  }
  // The size is in bytes, and a wchar_t has two on Windows: 112 bytes make 56 characters.
  std::wstring id(size / sizeof(wchar_t), L'\0');
  if (Calls::Message(device, DRV_QUERYFUNCTIONINSTANCEID, reinterpret_cast<DWORD_PTR>(id.data()),
                     size) != MMSYSERR_NOERROR) {
    return {};
  }
  // Drops the terminator and what follows it, which would otherwise count as part of the string.
  id.resize(id.find(L'\0') == std::wstring::npos ? id.size() : id.find(L'\0'));
  return id;
}

// Empty on failure. The second call is made only if the first succeeded, so the device pointer is
// not null there.
std::string FriendlyName(IMMDeviceEnumerator& devices, const std::wstring& id) {
  ComPointer<IMMDevice> device;
  ComPointer<IPropertyStore> properties;
  if (FAILED(devices.GetDevice(id.c_str(), device.Out())) ||
      FAILED(device->OpenPropertyStore(STGM_READ, properties.Out()))) {
    return {};
  }
  PROPVARIANT value;
  // Makes the value valid to clear even when GetValue fails.
  PropVariantInit(&value);
  std::string name;
  if (SUCCEEDED(properties->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR &&
      value.pwszVal != nullptr) {
    name = Utf8(value.pwszVal);
  }
  // Frees the string that the value owns, so it has to come after the conversion to UTF-8.
  PropVariantClear(&value);
  return name;
}

// An entry's index is its device number, so a device without a name keeps its place with empty
// strings. COM is declared before the enumerator and so ends after the enumerator's release.
template <typename Calls>
std::vector<WaveOutName> NamesOf() {
  const ComOnThisThread com;
  ComPointer<IMMDeviceEnumerator> endpoints;
  // On failure the pointer stays null, and every device goes by its capability name below.
  CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                   reinterpret_cast<void**>(endpoints.Out()));
  std::vector<WaveOutName> names;
  const UINT count = Calls::Count();
  for (UINT id = 0; id < count; ++id) {
    typename Calls::Caps caps{};
    if (Calls::GetCaps(id, caps) != MMSYSERR_NOERROR) caps.szPname[0] = 0;
    // WinMM cuts this name to 31 characters, which is why the endpoint's name is preferred.
    const std::string shortened = Utf8(caps.szPname);
    const std::wstring endpoint = endpoints ? EndpointId<Calls>(id) : std::wstring();
    const std::string full = endpoint.empty() ? std::string() : FriendlyName(*endpoints, endpoint);
    names.push_back({full.empty() ? shortened : full, shortened});
  }
  return names;
}

// Full names of all devices are tried before any shortened one, so a full match on device 3 wins
// over a shortened match on device 1. Among equals the lowest number wins.
std::optional<unsigned> ByName(const std::vector<WaveOutName>& names, const std::string& name) {
  for (unsigned id = 0; id < names.size(); ++id) {
    if (names[id].full == name) return id;
  }
  for (unsigned id = 0; id < names.size(); ++id) {
    if (names[id].shortened == name) return id;
  }
  return std::nullopt;
}

std::optional<unsigned> IdOf(const std::string& name,
                             std::optional<unsigned> (*by_name)(const std::string&)) {
  if (name == "default") return WAVE_MAPPER;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // Only a name that is a number to its end counts: "2" gives device 2, while "2 Speakers" is
  // looked up by name. The number is not checked against the device count.
  if (error == std::errc() && end == name.data() + name.size()) return number;
  return by_name(name);
}

}  // namespace

std::vector<WaveOutName> WaveOutNames() {
  return NamesOf<WaveOutCalls>();
}

std::vector<WaveInName> WaveInNames() {
  return NamesOf<WaveInCalls>();
}

std::optional<unsigned> WaveOutByName(const std::string& name) {
  return ByName(WaveOutNames(), name);
}

std::optional<unsigned> WaveInByName(const std::string& name) {
  return ByName(WaveInNames(), name);
}

std::optional<unsigned> WaveOutId(const std::string& name) {
  return IdOf(name, WaveOutByName);
}

std::optional<unsigned> WaveInId(const std::string& name) {
  return IdOf(name, WaveInByName);
}

// Nothing when no device has a longer name for it, or when two devices have different ones.
// Devices that share the same full name do not conflict.
std::optional<std::string> FullNameOfShortened(const std::string& shortened) {
  std::optional<std::string> found;
  for (const WaveOutName& name : WaveOutNames()) {
    if (name.shortened != shortened || name.full == shortened) continue;
    if (found && *found != name.full) return std::nullopt;  // which one is not known
    found = name.full;
  }
  return found;
}

}  // namespace lunt
