// SPDX-License-Identifier: MIT
#include <iostream>
#include <stdexcept>

#include "commands.hpp"
#include "exit_status.hpp"
#include "keys.hpp"
#include "platform_wave_out.hpp"
#include "quoted.hpp"
#include "transmitter.hpp"

namespace lunt::cli {
namespace {

struct Signal {
  Key key;
  std::string name;  // as typed, for messages
};

}  // namespace

// Everything the request can get wrong (mode, keys, repeat, sweep) is checked before the device
// object is made, so a typing mistake ends the command before the first signal. The order is pass,
// then detune, then key: all keys sound at one detune before the next begins.
int PlayKeys(const PlayRequest& request) {
  const std::int32_t mode = ParseMode(request.mode);
  std::vector<Signal> signals;
  for (const std::string& text : request.keys) signals.push_back({ParseKey(text, mode), text});
  if (request.repeat < 0) throw std::invalid_argument("--repeat must be 0 (endless) or more");
  // One entry, perhaps empty, stands for a run without a sweep, so the loops below need no case of
  // their own for it. A sweep replaces this entry.
  std::vector<std::optional<double>> detunes = {request.shaping.detune_percent};
  if (request.sweep) {
    if (request.shaping.detune_percent) {
      throw std::invalid_argument("--sweep-detune and --detune exclude each other");
    }
    detunes.clear();
    for (const double d : SweepSteps(*request.sweep)) detunes.emplace_back(d);
  }

  PlatformWaveOut device(request.device);
  Transmitter transmitter(device);
  transmitter.SetMode(mode);
  transmitter.SetMessagePump([&] {
    if (Interrupted()) transmitter.RequestStop();
  });
  const std::size_t per_pass = signals.size() * detunes.size();
  // Two keys at three detunes with a repeat of 2 give " of 12"; an endless run has no total to
  // show.
  const std::string of_total =
      request.repeat == 0 ? std::string() : " of " + std::to_string(per_pass * request.repeat);
  // Counts on across detunes and passes, so the gap comes before each signal but the very first.
  std::size_t number = 0;
  for (int pass = 0; request.repeat == 0 || pass < request.repeat; ++pass) {
    for (const std::optional<double>& detune : detunes) {
      ShapingOptions options = request.shaping;
      options.detune_percent = detune;
      transmitter.State().Shaping = options.Shaping();
      if (request.sweep) std::cerr << "lunt-tones: detune " << SignedPercent(*detune) << std::endl;
      for (const Signal& signal : signals) {
        if (number > 0 && !WaitUnless(request.gap_seconds, Interrupted)) return InterruptedStatus();
        ++number;
        const SendResult result = Send(transmitter, signal.key);
        // Interrupted is asked even after a signal played to its end, and before any device error
        // is reported, so an interrupt decides the exit status.
        if (result == SendResult::kStopped || Interrupted()) return InterruptedStatus();
        if (result == SendResult::kPlayed) continue;
        const bool only_one = request.repeat == 1 && per_pass == 1;
        const std::string which = only_one ? std::string()
                                           : "signal " + std::to_string(number) + of_total + " (" +
                                                 ModeName(mode) + " " +
                                                 WithControlsEscaped(signal.name) + "): ";
        const std::string why = device.LastError();
        if (result == SendResult::kOpenFailed) throw DeviceFailed(which + why);
        throw DeviceFailed(which + "the audio device stopped during playback" +
                           (why.empty() ? std::string() : " (" + why + ")"));
      }
    }
  }
  return kDone;
}

}  // namespace lunt::cli
