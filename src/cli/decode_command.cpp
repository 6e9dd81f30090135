// SPDX-License-Identifier: MIT
#include "call_output.hpp"
#include "commands.hpp"
#include "decode_device.hpp"
#include "decoder.hpp"
#include "exit_status.hpp"
#include "output_file.hpp"
#include "quoted.hpp"
#include "sound_input.hpp"

namespace lunt::cli {
namespace {

std::optional<std::int32_t> ModeOf(const DecodeRequest& request) {
  if (!request.mode) return std::nullopt;
  return ParseMode(*request.mode);
}

// Runs before any input is opened. The order of the tests settles which message is given: --device
// with --rate stops at the second one, though --raw is missing too.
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
  if (path == "-" && StandardInputIsTerminal()) {
    throw std::invalid_argument(
        "decode reads a FILE, standard input (-) from a pipe or a file, or --device");
  }
  std::unique_ptr<SoundInput> input;
  try {
    input = request.raw ? OpenRawSamples(path, request.rate.value_or(kSampleRate))
                        : OpenSoundFile(path);
  } catch (const InputInterrupted&) {
    // Nothing has been decoded yet, so there are no calls to write out.
    return InterruptedStatus();
  }
  // Matters for sound files, whose rate comes from the file; --rate was given the same lower bound
  // when its option was added.
  if (input->Rate() < kLowestRate) {
    throw UnreadableInput(Quoted(path) + " runs at " +
                          std::to_string(static_cast<int>(input->Rate())) +
                          " Hz; the decoder needs 8000 Hz or more");
  }
  Decoder decoder(input->Rate(), mode, MinConfidence(request));
  std::vector<float> block;
  // An interrupt shows itself either as Interrupted() between blocks or as InputInterrupted from a
  // read that was waiting. The exception is swallowed so that both ways go on to Finish() below.
  try {
    while (!Interrupted() && input->Read(block)) PrintCalls(request, decoder.Feed(block));
  } catch (const InputInterrupted&) {
  }
  // What was heard before the end, or before an interrupt.
  PrintCalls(request, decoder.Finish());
  // The loop is left in the same way at the end of the input, so the flag is asked again to tell
  // the two apart.
  return Interrupted() ? InterruptedStatus() : kDone;
}

}  // namespace

double MinConfidence(const DecodeRequest& request) {
  return request.min_confidence.value_or(kDefaultMinConfidence);
}

// The presence of --device picks the source; DecodeDevice relies on this and dereferences
// request.device without a test.
int DecodeCalls(const DecodeRequest& request) {
  CheckArguments(request);
  const std::optional<std::int32_t> mode = ModeOf(request);
  return request.device ? DecodeDevice(request, mode) : DecodeInput(request, mode);
}

// Called after each block and again after Finish(); an empty list writes nothing.
void PrintCalls(const DecodeRequest& request, const std::vector<DecodedCall>& calls) {
  for (const DecodedCall& call : calls) {
    const std::string text = request.json ? CallJson(call) : CallLine(call);
    WriteStandardOutput({text.begin(), text.end()});
  }
}

}  // namespace lunt::cli
