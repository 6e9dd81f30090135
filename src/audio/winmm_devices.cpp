// SPDX-License-Identifier: MIT
// The waveOut and waveIn devices, "default" (the wave mapper, the user's default device) first.
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include "audio_devices.hpp"
#include "winmm_names.hpp"

namespace lunt {

std::vector<PcmDevice> PlaybackDevices() {
  std::vector<PcmDevice> devices = {{"default", "Default wave output (the wave mapper)"}};
  const std::vector<WaveOutName> names = WaveOutNames();
  for (std::size_t id = 0; id < names.size(); ++id) {
    if (names[id].full.empty()) continue;
    devices.push_back({names[id].full, "waveOut device " + std::to_string(id)});
  }
  return devices;
}

// Every waveOut device takes 16-bit PCM through the wave mapper's conversions.
std::vector<PcmDevice> PlayableDevices() {
  return PlaybackDevices();
}

std::vector<PcmDevice> CaptureDevices() {
  std::vector<PcmDevice> devices = {{"default", "Default wave input (the wave mapper)"}};
  const std::vector<WaveInName> names = WaveInNames();
  for (std::size_t id = 0; id < names.size(); ++id) {
    if (names[id].full.empty()) continue;
    devices.push_back({names[id].full, "waveIn device " + std::to_string(id)});
  }
  return devices;
}

}  // namespace lunt
