// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace lunt {

struct PcmDevice {
  std::string name;         // what ALSA opens: "default", "null", "plughw:CARD=USB,DEV=0", ...
  std::string description;  // one line
};

// The ALSA PCMs that can play, as ALSA's name hints list them, "default" first. "default" is
// always listed, even where no hint names it.
std::vector<PcmDevice> PlaybackDevices();
// The same for the PCMs that can capture, for the decoder.
std::vector<PcmDevice> CaptureDevices();

}  // namespace lunt
