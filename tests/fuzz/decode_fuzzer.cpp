// SPDX-License-Identifier: MIT
// libFuzzer target of decode: the first byte of an input chooses decode's options
// (fuzz_options.hpp), the rest is read as a file and as a stream from a pipe (the two roads of
// lunt-tones decode), as a sound file or as raw samples, and what it yields goes through the
// decoder and the call lines. A call that breaks what its readers rely on stops the fuzzer.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "call_output.hpp"
#include "decoder.hpp"
#include "fuzz_options.hpp"
#include "input_stream.hpp"
#include "keys.hpp"
#include "sound_input.hpp"

namespace {

using namespace lunt;
using namespace lunt::cli;

// An input may declare seconds of samples in a few bytes (a compressed format, a low bit
// depth); this much of it is enough to reach every state of the decoder.
constexpr double kLongestDecodedSeconds = 20;
// A call lies within the input: its measured start and end may stray past the input's end by
// a frame and the tolerance of a tone's length, many times less than this.
constexpr double kCallSlackSeconds = 1;

bool Finite(const double v) {
  return std::isfinite(v);
}

// What a reader of the call lines relies on: numbers, a confidence at or above the one asked
// for, the segments of the key named, a key of the mode asked for, a time within the input.
bool CallHolds(const DecodedCall& call, const fuzz::DecodeOptions& options,
               const std::optional<std::int32_t> mode, const double input_seconds) {
  const double least = options.min_confidence.value_or(kDefaultMinConfidence);
  if (!(call.confidence >= least && call.confidence <= 1)) return false;
  if (!Finite(call.frequency_error) || !Finite(call.seconds) || call.seconds < 0) return false;
  if (!(call.start_seconds >= 0 &&
        call.start_seconds + call.seconds <= input_seconds + kCallSlackSeconds)) {
    return false;
  }
  if (mode && std::ranges::find(call.signal.modes, *mode) == call.signal.modes.end()) return false;
  if (call.segments.size() != call.signal.segments.size()) return false;
  for (const MeasuredSegment& segment : call.segments) {
    if (!Finite(segment.start_seconds) || !Finite(segment.seconds)) return false;
    for (const MeasuredTone& tone : segment.tones) {
      if (!Finite(tone.hz) || !Finite(tone.dbfs) || !Finite(tone.snr_db)) return false;
    }
  }
  return !CallLine(call).empty() && !CallJson(call).empty();
}

std::unique_ptr<SoundInput> Open(std::unique_ptr<InputStream> stream,
                                 const fuzz::DecodeOptions& options) {
  if (options.raw_rate) return OpenRawSamples(std::move(stream), *options.raw_rate);
  return OpenSoundInput(std::move(stream));
}

void Decode(std::unique_ptr<InputStream> stream, const fuzz::DecodeOptions& options) {
  try {
    const std::unique_ptr<SoundInput> input = Open(std::move(stream), options);
    if (input->Rate() < kLowestRate) return;
    std::optional<std::int32_t> mode;
    if (options.mode) mode = ParseMode(std::to_string(*options.mode));
    Decoder decoder(input->Rate(), mode, options.min_confidence.value_or(kDefaultMinConfidence));
    const double most = kLongestDecodedSeconds * input->Rate();
    double decoded = 0;
    std::vector<float> block;
    std::vector<DecodedCall> calls;
    while (decoded < most && input->Read(block)) {
      decoded += static_cast<double>(block.size());
      for (DecodedCall& call : decoder.Feed(block)) calls.push_back(std::move(call));
    }
    for (DecodedCall& call : decoder.Finish()) calls.push_back(std::move(call));
    for (const DecodedCall& call : calls) {
      if (!CallHolds(call, options, mode, decoded / input->Rate())) __builtin_trap();
    }
  } catch (const UnreadableInput&) {
    // refused with one line: what decode does with it
  }
}

void DecodeAsFile(std::span<const std::uint8_t> data, const fuzz::DecodeOptions& options) {
  const int fd = ::memfd_create("fuzz input", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    __builtin_trap();
  }
  Decode(std::make_unique<InputStream>(fd, "the file"), options);
}

void DecodeAsStream(std::span<const std::uint8_t> data, const fuzz::DecodeOptions& options) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) __builtin_trap();
  std::thread writer([data, fd = ends[1]] {
    // Stops when the reader has closed its end (EPIPE): it has read what it wanted.
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  Decode(std::make_unique<InputStream>(ends[0], "standard input"), options);
  writer.join();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fuzz::DecodeOptions options = fuzz::ReadOptionByte(data[0]);
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  DecodeAsFile(input, options);
  DecodeAsStream(input, options);
  return 0;
}
