// SPDX-License-Identifier: MIT
#include "audio_devices.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <memory>

namespace lunt {
namespace {

// Builds the playback and capture lists from ALSA's name hints. One walk serves both directions:
// it filters by IOID, skips nameless entries, flattens descriptions and puts "default" first. Each
// hint string is copied and then freed, and an absent one becomes empty.
std::string Hint(const void* hint, const char* id) {
  const std::unique_ptr<char, decltype(&std::free)> value(snd_device_name_get_hint(hint, id),
                                                          &std::free);
  return value ? std::string(value.get()) : std::string();
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

namespace {

// The PCMs whose hints say they go the given way (or both ways), "default" first.
std::vector<PcmDevice> DevicesFor(const std::string& direction, const std::string& fallback) {
  std::vector<PcmDevice> devices;
  void** hints = nullptr;
  // If this fails, the list stays empty and the fallback below still supplies one entry.
  if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
    for (void** h = hints; *h != nullptr; ++h) {
      const std::string io = Hint(*h, "IOID");
      // ALSA gives no IOID for a PCM that goes both ways, so an empty one passes.
      if (!io.empty() && io != direction) continue;  // the other way only
      const std::string name = Hint(*h, "NAME");
      if (name.empty()) continue;
      devices.push_back({name, OneLine(Hint(*h, "DESC"))});
    }
    snd_device_name_free_hint(hints);
  }
  const auto is_default = [](const PcmDevice& d) { return d.name == "default"; };
  const auto found = std::find_if(devices.begin(), devices.end(), is_default);
  if (found == devices.end()) {
    devices.insert(devices.begin(), {"default", fallback});
  } else {
    // Keeps the order of the others: A, B, default, C becomes default, A, B, C.
    std::rotate(devices.begin(), found, found + 1);
  }
  return devices;
}

}  // namespace

std::vector<PcmDevice> PlaybackDevices() {
  return DevicesFor("Output", "Default ALSA output");
}

std::vector<PcmDevice> CaptureDevices() {
  return DevicesFor("Input", "Default ALSA input");
}

}  // namespace lunt
