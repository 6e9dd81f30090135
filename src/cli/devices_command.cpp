// SPDX-License-Identifier: MIT
#include "audio_devices.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "output_file.hpp"

namespace lunt::cli {

int ListDevices(bool capture) {
  std::vector<PcmDevice> devices = PlaybackDevices();
#ifndef _WIN32
  if (capture) devices = CaptureDevices();  // the Windows build does not decode
#else
  (void)capture;
#endif
  std::string text;
  for (const PcmDevice& d : devices) text += d.name + '\t' + d.description + '\n';
  WriteStandardOutput({text.begin(), text.end()});
  return kDone;
}

}  // namespace lunt::cli
