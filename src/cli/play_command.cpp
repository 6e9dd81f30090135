// SPDX-License-Identifier: MIT
#include "alsa_wave_out.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "keys.hpp"

namespace lunt::cli {

int PlayKey(const std::string& mode_text, const std::string& key_text, const std::string& pcm) {
  const std::int32_t mode = ParseMode(mode_text);
  const Key key = ParseKey(key_text, mode);
  AlsaWaveOut device(pcm);
  Transmitter transmitter(device);
  transmitter.SetMode(mode);
  switch (Send(transmitter, key)) {
    case SendResult::kPlayed:
      return kDone;
    case SendResult::kOpenFailed:
      throw DeviceFailed(device.LastError());
    default: {
      const std::string why = device.LastError();
      throw DeviceFailed("the audio device stopped during playback" +
                         (why.empty() ? std::string() : " (" + why + ")"));
    }
  }
}

}  // namespace lunt::cli
