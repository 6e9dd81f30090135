// SPDX-License-Identifier: MIT
// libFuzzer target of decode: each input is read as a file and as a stream from a pipe (the two
// roads of lunt-tones decode), and what it yields goes through the decoder and the call lines.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "call_output.hpp"
#include "decoder.hpp"
#include "input_stream.hpp"
#include "sound_input.hpp"

namespace {

using namespace lunt;
using namespace lunt::cli;

// An input may declare seconds of samples in a few bytes (a compressed format, a low bit
// depth); this much of it is enough to reach every state of the decoder.
constexpr double kLongestDecodedSeconds = 20;

void Decode(std::unique_ptr<InputStream> stream) {
  try {
    const std::unique_ptr<SoundInput> input = OpenSoundInput(std::move(stream));
    if (input->Rate() < kLowestRate) return;
    Decoder decoder(input->Rate());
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
      if (CallLine(call).empty() || CallJson(call).empty()) __builtin_trap();
    }
  } catch (const UnreadableInput&) {
    // refused with one line: what decode does with it
  }
}

void DecodeAsFile(std::span<const std::uint8_t> data) {
  const int fd = ::memfd_create("fuzz input", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    __builtin_trap();
  }
  Decode(std::make_unique<InputStream>(fd, "the file"));
}

void DecodeAsStream(std::span<const std::uint8_t> data) {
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
  Decode(std::make_unique<InputStream>(ends[0], "standard input"));
  writer.join();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  DecodeAsFile(input);
  DecodeAsStream(input);
  return 0;
}
