// SPDX-License-Identifier: MIT
#pragma once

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
#ifndef _WIN32
// The ALSA PCMs that can capture, for the decoder.
std::vector<PcmDevice> CaptureDevices();
#endif

}  // namespace lunt
