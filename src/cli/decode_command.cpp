// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <iostream>

#include "alsa_capture.hpp"
#include "call_output.hpp"
#include "commands.hpp"
#include "decoder.hpp"
#include "exit_status.hpp"
#include "output_file.hpp"
#include "quoted.hpp"
#include "sound_input.hpp"

namespace lunt::cli {
namespace {

// The rates a decoder input may have: the plans' band reaches 3500 Hz, so 8000 Hz at least.
constexpr double kLowestRate = 8000;
constexpr double kHighestRate = 384000;
// Capture runs at the plans' own rate; the sound server converts whatever the device has.
constexpr std::uint32_t kCaptureRate = 8000;
// How long a capture device may deliver nothing before it is taken as failed: a sound server
// that is paused or gone; blocks normally come every 100 ms. The open is counted in it too.
constexpr auto kCaptureStallBound = std::chrono::milliseconds(2500);
// How often the wait for the device looks for Ctrl-C.
constexpr auto kCaptureWaitStep = std::chrono::milliseconds(100);

void Print(const DecodeRequest& request, const std::vector<DecodedCall>& calls) {
  for (const DecodedCall& call : calls) {
    const std::string text = request.json ? CallJson(call) : CallLine(call);
    WriteStandardOutput({text.begin(), text.end()});
  }
}

std::optional<std::int32_t> ModeOf(const DecodeRequest& request) {
  if (!request.mode) return std::nullopt;
  return ParseMode(*request.mode);
}

double MinConfidence(const DecodeRequest& request) {
  return request.min_confidence.value_or(kDefaultMinConfidence);
}

void CheckArguments(const DecodeRequest& request) {
  if (request.device && request.input) {
    throw std::invalid_argument("decode reads either a FILE or --device, not both");
  }
  if (request.device && (request.raw || request.rate)) {
    throw std::invalid_argument("--raw and --rate are for a FILE, not for --device");
  }
  if (request.seconds && !request.device) {
    throw std::invalid_argument("--seconds is for --device");
  }
  if (request.rate && !request.raw) {
    throw std::invalid_argument("--rate is for --raw input (a sound file has its own rate)");
  }
  if (request.rate && !(*request.rate >= kLowestRate && *request.rate <= kHighestRate)) {
    throw std::invalid_argument("--rate must be 8000 to 384000 Hz");
  }
  if (request.seconds && !(*request.seconds > 0 && std::isfinite(*request.seconds))) {
    throw std::invalid_argument("--seconds must be more than 0");
  }
  if (request.min_confidence && !(*request.min_confidence >= 0 && *request.min_confidence <= 1)) {
    throw std::invalid_argument("--min-confidence must be 0 to 1");
  }
}

int DecodeInput(const DecodeRequest& request, const std::optional<std::int32_t> mode) {
  const std::string path = request.input.value_or("-");
  if (path == "-" && ::isatty(STDIN_FILENO) == 1) {
    throw std::invalid_argument(
        "decode reads a FILE, standard input (-) from a pipe or a file, or --device");
  }
  const std::unique_ptr<SoundInput> input =
      request.raw ? OpenRawSamples(path, request.rate.value_or(kCaptureRate)) : OpenSoundFile(path);
  if (input->Rate() < kLowestRate) {
    throw UnreadableInput(Quoted(path) + " runs at " +
                          std::to_string(static_cast<int>(input->Rate())) +
                          " Hz; the decoder needs 8000 Hz or more");
  }
  Decoder decoder(input->Rate(), mode, MinConfidence(request));
  std::vector<float> block;
  while (input->Read(block)) Print(request, decoder.Feed(block));
  Print(request, decoder.Finish());
  return kDone;
}

// The next captured block; throws DeviceFailed when the device failed or has delivered nothing
// for the stall bound.
AlsaCapture::Block NextBlock(AlsaCapture& capture, const std::string& name) {
  auto waited = std::chrono::milliseconds(0);
  while (!Interrupted()) {
    try {
      if (auto next = capture.Next(kCaptureWaitStep)) return std::move(*next);
    } catch (const CaptureFailed& failure) {
      throw DeviceFailed(failure.what());
    }
    waited += kCaptureWaitStep;
    if (waited >= kCaptureStallBound) {
      throw DeviceFailed("audio device " + Quoted(name) + ": the sound server does not answer");
    }
  }
  return {};
}

int DecodeDevice(const DecodeRequest& request, const std::optional<std::int32_t> mode) {
  const std::string& name = *request.device;
  Decoder decoder(kCaptureRate, mode, MinConfidence(request));
  const double limit = request.seconds.value_or(INFINITY);
  double heard = 0;  // seconds of input taken so far
  AlsaCapture capture(name, kCaptureRate);
  bool told_of_loss = false;
  std::vector<float> block;
  try {
    while (heard < limit && !Interrupted()) {
      const AlsaCapture::Block next = NextBlock(capture, name);
      if (next.lost_before && !told_of_loss) {
        told_of_loss = true;
        std::cerr << "lunt-tones: audio device " << Quoted(name) << " dropped input at " << heard
                  << " s; later times are late by what was lost\n";
      }
      const auto wanted = static_cast<std::size_t>(
          std::min<double>(next.samples.size(), std::ceil((limit - heard) * kCaptureRate)));
      block.resize(wanted);
      for (std::size_t i = 0; i < wanted; ++i) block[i] = next.samples[i] / 32768.0f;
      heard += static_cast<double>(wanted) / kCaptureRate;
      Print(request, decoder.Feed(block));
    }
  } catch (const DeviceFailed&) {
    Print(request, decoder.Finish());  // what was heard before the failure
    throw;
  }
  Print(request, decoder.Finish());
  return Interrupted() ? kInterrupted : kDone;
}

}  // namespace

int DecodeCalls(const DecodeRequest& request) {
  CheckArguments(request);
  const std::optional<std::int32_t> mode = ModeOf(request);
  return request.device ? DecodeDevice(request, mode) : DecodeInput(request, mode);
}

}  // namespace lunt::cli
