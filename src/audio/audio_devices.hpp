// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace lunt {

struct PcmDevice {
  std::string name;         // what the device opens by: "default", "null", "plughw:CARD=USB,DEV=0"
  std::string description;  // one line
};

// The devices that can play, "default" (the user's default output) always first: on Linux the
// ALSA PCMs as ALSA's name hints list them, on Windows the waveOut devices.
std::vector<PcmDevice> PlaybackDevices();
// The playback devices, and `current` at the end with `note` as its description when they do not
// list it (a device named on the command line or chosen earlier, now absent).
inline std::vector<PcmDevice> PlaybackDevicesWith(const std::string& current,
                                                  const std::string& note) {
  std::vector<PcmDevice> devices = PlaybackDevices();
  if (std::none_of(devices.begin(), devices.end(),
                   [&](const PcmDevice& d) { return d.name == current; })) {
    devices.push_back({current, note});
  }
  return devices;
}
// The playback devices that can play 16-bit mono at 8000 Hz, for the window's device menu: each
// is tried (opened for the format and closed), all at once, each on a thread of its own; one that
// has not answered within a bound is left out. "default" always stays, first.
std::vector<PcmDevice> PlayableDevices();
// The playable devices, and `current` at the end with `note` as its description when they do not
// list it.
inline std::vector<PcmDevice> PlayableDevicesWith(const std::string& current,
                                                  const std::string& note) {
  std::vector<PcmDevice> devices = PlayableDevices();
  if (std::none_of(devices.begin(), devices.end(),
                   [&](const PcmDevice& d) { return d.name == current; })) {
    devices.push_back({current, note});
  }
  return devices;
}
// The devices that can capture, for the decoder, "default" (the user's default input) first: on
// Linux the ALSA PCMs that can, on Windows the waveIn devices.
std::vector<PcmDevice> CaptureDevices();

}  // namespace lunt
