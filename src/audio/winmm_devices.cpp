// SPDX-License-Identifier: MIT
// The waveOut and waveIn devices, "default" (the wave mapper, the user's default device) first.
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include "audio_devices.hpp"
#include "winmm_names.hpp"

namespace lunt {
namespace {

// The wave mapper as `mapper` describes it, then every device that has a name, described as
// `kind` and its number.
std::vector<PcmDevice> DevicesOf(const std::vector<WaveOutName>& names, const std::string& mapper,
                                 const std::string& kind) {
  std::vector<PcmDevice> devices = {{"default", mapper}};
  for (std::size_t id = 0; id < names.size(); ++id) {
    if (names[id].full.empty()) continue;
    devices.push_back({names[id].full, kind + " device " + std::to_string(id)});
  }
  return devices;
}

}  // namespace

std::vector<PcmDevice> PlaybackDevices() {
  return DevicesOf(WaveOutNames(), "Default wave output (the wave mapper)", "waveOut");
}

// Every waveOut device takes 16-bit PCM through the wave mapper's conversions.
std::vector<PcmDevice> PlayableDevices() {
  return PlaybackDevices();
}

std::vector<PcmDevice> CaptureDevices() {
  return DevicesOf(WaveInNames(), "Default wave input (the wave mapper)", "waveIn");
}

}  // namespace lunt
