// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cmath>
#include <iostream>

#include "alsa_capture.hpp"
#include "call_output.hpp"
#include "commands.hpp"
#include "decoder.hpp"
#include "exit_status.hpp"
#include "live_input.hpp"
#include "output_file.hpp"
#include "quoted.hpp"
#include "sound_input.hpp"

namespace lunt::cli {
namespace {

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
}

int DecodeInput(const DecodeRequest& request, const std::optional<std::int32_t> mode) {
  const std::string path = request.input.value_or("-");
  if (path == "-" && ::isatty(STDIN_FILENO) == 1) {
    throw std::invalid_argument(
        "decode reads a FILE, standard input (-) from a pipe or a file, or --device");
  }
  std::unique_ptr<SoundInput> input;
  try {
    input = request.raw ? OpenRawSamples(path, request.rate.value_or(kCaptureRate))
                        : OpenSoundFile(path);
  } catch (const InputInterrupted&) {
    return InterruptedStatus();
  }
  if (input->Rate() < kLowestRate) {
    throw UnreadableInput(Quoted(path) + " runs at " +
                          std::to_string(static_cast<int>(input->Rate())) +
                          " Hz; the decoder needs 8000 Hz or more");
  }
  Decoder decoder(input->Rate(), mode, MinConfidence(request));
  std::vector<float> block;
  try {
    while (!Interrupted() && input->Read(block)) Print(request, decoder.Feed(block));
  } catch (const InputInterrupted&) {
  }
  // What was heard before the end, or before an interrupt.
  Print(request, decoder.Finish());
  return Interrupted() ? InterruptedStatus() : kDone;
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
      const AlsaCapture::Block next = NextCapturedBlock(capture, name);
      if (next.lost_before && !told_of_loss) {
        told_of_loss = true;
        std::cerr << "lunt-tones: audio device " << Quoted(name) << " dropped input at " << heard
                  << " s; later times are late by what was lost\n";
      }
      const auto wanted = static_cast<std::size_t>(
          std::min<double>(next.samples.size(), std::ceil((limit - heard) * kCaptureRate)));
      ToFullScale(next.samples, wanted, block);
      heard += static_cast<double>(wanted) / kCaptureRate;
      Print(request, decoder.Feed(block));
    }
  } catch (const DeviceFailed&) {
    Print(request, decoder.Finish());  // what was heard before the failure
    throw;
  }
  Print(request, decoder.Finish());
  return Interrupted() ? InterruptedStatus() : kDone;
}

}  // namespace

int DecodeCalls(const DecodeRequest& request) {
  CheckArguments(request);
  const std::optional<std::int32_t> mode = ModeOf(request);
  return request.device ? DecodeDevice(request, mode) : DecodeInput(request, mode);
}

}  // namespace lunt::cli
