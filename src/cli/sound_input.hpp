// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lunt::cli {

// The input cannot be read as sound: it is missing, not a sound file, or failed while reading.
// lunt-tones takes it as bad input.
struct UnreadableInput : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Mono samples (1.0: full scale) from a file or standard input, a block at a time, so that an
// input of any length takes the same memory.
class SoundInput {
 public:
  virtual ~SoundInput() = default;
  virtual double Rate() const = 0;
  // The next samples into `block`; false at the end of the input. Throws UnreadableInput.
  virtual bool Read(std::vector<float>& block) = 0;
};

// Any file libsndfile reads (WAV among them), its channels mixed to one. "-": standard input.
std::unique_ptr<SoundInput> OpenSoundFile(const std::string& path);
// Headerless signed 16-bit little-endian mono at `rate`. "-": standard input.
std::unique_ptr<SoundInput> OpenRawSamples(const std::string& path, double rate);

}  // namespace lunt::cli
