// SPDX-License-Identifier: MIT
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform_wave_out.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "keys.hpp"
#include "quoted.hpp"
#include "transmitter.hpp"

namespace lunt::cli {
namespace {

// Ctrl-C is noticed between chunks and, during a gap, this often.
constexpr std::chrono::milliseconds kGapSlice{20};
// A sweep longer than this is a typing mistake, not a test plan.
constexpr std::size_t kMaxSweepSteps = 2001;
// Steps are counted so that FROM:TO:STEP reaches TO despite binary fractions.
constexpr double kStepSlack = 1e-9;

struct Signal {
  Key key;
  std::string name;  // as typed, for messages
};

double ParseNumber(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || !std::isfinite(value)) {
    throw std::invalid_argument(what + " must be a number, not " + Quoted(text));
  }
  return value;
}

std::vector<double> SweepSteps(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  if (parts.size() != 3) {
    throw std::invalid_argument("--sweep-detune is FROM:TO:STEP in percent, not " + Quoted(text));
  }
  const double from = ParseNumber(parts[0], "the sweep's FROM");
  const double to = ParseNumber(parts[1], "the sweep's TO");
  const double step = ParseNumber(parts[2], "the sweep's STEP");
  for (const double v : {from, to}) {
    if (v < -10 || v > 10) throw std::invalid_argument("a sweep runs within -10..+10 percent");
  }
  if (step <= 0) throw std::invalid_argument("the sweep's STEP must be above 0");
  const double count = std::floor(std::abs(to - from) / step + kStepSlack) + 1;
  if (count > kMaxSweepSteps) {
    throw std::invalid_argument("the sweep has more than " + std::to_string(kMaxSweepSteps) +
                                " steps");
  }
  std::vector<double> steps;
  const double direction = to >= from ? 1.0 : -1.0;
  for (std::size_t n = 0; n < static_cast<std::size_t>(count); ++n) {
    steps.push_back(from + direction * step * static_cast<double>(n));
  }
  return steps;
}

// Waits the gap; false when interrupted meanwhile.
bool Gap(double seconds) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
  while (std::chrono::steady_clock::now() < until) {
    if (Interrupted()) return false;
    std::this_thread::sleep_for(kGapSlice);
  }
  return !Interrupted();
}

std::string Percent(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f %%", p);
  return text;
}

}  // namespace

int PlayKeys(const PlayRequest& request) {
  const std::int32_t mode = ParseMode(request.mode);
  std::vector<Signal> signals;
  for (const std::string& text : request.keys) signals.push_back({ParseKey(text, mode), text});
  if (request.repeat < 0) throw std::invalid_argument("--repeat must be 0 (endless) or more");
  if (!(request.gap_seconds >= 0 && request.gap_seconds <= 3600)) {
    throw std::invalid_argument("--gap must be 0 to 3600 seconds");
  }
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
  const std::string of_total =
      request.repeat == 0 ? std::string() : " of " + std::to_string(per_pass * request.repeat);
  std::size_t number = 0;
  for (int pass = 0; request.repeat == 0 || pass < request.repeat; ++pass) {
    for (const std::optional<double>& detune : detunes) {
      ShapingOptions options = request.shaping;
      options.detune_percent = detune;
      transmitter.State().Shaping = options.Shaping();
      if (request.sweep) std::cerr << "lunt-tones: detune " << Percent(*detune) << std::endl;
      for (const Signal& signal : signals) {
        if (number > 0 && !Gap(request.gap_seconds)) return kInterrupted;
        ++number;
        const SendResult result = Send(transmitter, signal.key);
        if (result == SendResult::kStopped || Interrupted()) return kInterrupted;
        if (result == SendResult::kPlayed) continue;
        const bool only_one = request.repeat == 1 && per_pass == 1;
        const std::string which =
            only_one ? std::string()
                     : "signal " + std::to_string(number) + of_total + " (" + ModeName(mode) +
                           " " + WithControlsEscaped(signal.name) + "): ";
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
