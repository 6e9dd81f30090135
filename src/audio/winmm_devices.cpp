// SPDX-License-Identifier: MIT
// The waveOut devices, "default" (the wave mapper, the user's default output) first.
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include "audio_devices.hpp"
#include "windows_text.hpp"

namespace lunt {

std::vector<PcmDevice> PlaybackDevices() {
  std::vector<PcmDevice> devices = {{"default", "Default wave output (the wave mapper)"}};
  const UINT count = waveOutGetNumDevs();
  for (UINT id = 0; id < count; ++id) {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(id, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    devices.push_back({Utf8(caps.szPname), "waveOut device " + std::to_string(id)});
  }
  return devices;
}

// Every waveOut device takes 16-bit PCM through the wave mapper's conversions.
std::vector<PcmDevice> PlayableDevices() {
  return PlaybackDevices();
}

std::vector<PcmDevice> CaptureDevices() {
  return {};
}

}  // namespace lunt
