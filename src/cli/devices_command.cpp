// SPDX-License-Identifier: MIT
#include "audio_devices.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "output_file.hpp"

namespace lunt::cli {

// Gathers one line per device, name and description parted by a tab, and writes them all at once;
// finding no devices still returns kDone.
int ListDevices(bool capture) {
  const std::vector<PcmDevice> devices = capture ? CaptureDevices() : PlaybackDevices();
  std::string text;
  for (const PcmDevice& d : devices) text += d.name + '\t' + d.description + '\n';
  WriteStandardOutput({text.begin(), text.end()});
  return kDone;
}

}  // namespace lunt::cli
