// SPDX-License-Identifier: MIT
// The playback devices that can play the program's format, for the window's device menu.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "alsa_pcm.hpp"
#include "audio_devices.hpp"
#include "library_chatter.hpp"

namespace lunt {
namespace {

// How long the menu waits for the slowest device to answer: opening a PCM through a sound
// server is a round trip or two; a plugin stuck on a server that does not answer is left out.
constexpr auto kTryBound = std::chrono::milliseconds(1500);

WaveFormat ProgramFormat() {
  WaveFormat format;
  format.wFormatTag = kWaveFormatPcm;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 16000;
  return format;
}

// What the tries found so far; shared with threads that may outlive the wait.
struct Tries {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> playable;  // per device: -1 not answered yet, 0 no, 1 yes
  std::size_t answered = 0;
};

bool CanPlay(const std::string& name) {
  PcmFailure failure;
  return OpenPlaybackPcm(name, ProgramFormat(), failure) != nullptr;
}

}  // namespace

std::vector<PcmDevice> PlayableDevices() {
  const std::vector<PcmDevice> all = PlaybackDevices();
  // The JACK plugin's client, for one, reports a server that is not running on stderr.
  const LibraryChatterSilenced quiet;
  auto tries = std::make_shared<Tries>();
  tries->playable.assign(all.size(), -1);
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::thread([tries, i, name = all[i].name] {
      const bool playable = CanPlay(name);
      const std::lock_guard lock(tries->mutex);
      tries->playable[i] = playable ? 1 : 0;
      ++tries->answered;
      tries->done.notify_all();
    }).detach();
  }
  std::unique_lock lock(tries->mutex);
  tries->done.wait_for(lock, kTryBound, [&] { return tries->answered == all.size(); });
  std::vector<PcmDevice> playable;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i == 0 || tries->playable[i] == 1) playable.push_back(all[i]);  // "default" stays first
  }
  return playable;
}

}  // namespace lunt
