// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "input_stream.hpp"

namespace lunt::cli {

// The input cannot be read as sound: it is missing, not a sound file, damaged, or failed while
// reading. lunt-tones takes it as bad input.
struct UnreadableInput : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The rates an input may declare: the plans' band reaches 3500 Hz, so 8000 Hz at least, and no
// recorder runs faster than 384 kHz (a higher rate in a header is damage).
inline constexpr double kLowestRate = 8000;
inline constexpr double kHighestRate = 384000;
// More channels than a multichannel recorder writes (64 on a MADI link) is damage too.
inline constexpr int kMostChannels = 64;

// Throws UnreadableInput when a header declares a rate or a channel count beyond any recording,
// before anything is sized by them. The rate below kLowestRate is the caller's to refuse.
void CheckDeclaredFormat(const std::string& name, double rate, int channels);

// A sample as the decoder takes it: what is not a number is silence, and what lies far beyond
// full scale is held there.
float SanitisedSample(double v);

// Mono samples (1.0: full scale) from a file or standard input, a block at a time, so that an
// input of any length takes the same memory.
class SoundInput {
 public:
  virtual ~SoundInput() = default;
  virtual double Rate() const = 0;
  // The next samples into `block`; false at the end of the input. Throws UnreadableInput,
  // InputInterrupted.
  virtual bool Read(std::vector<float>& block) = 0;
};

// Any sound file libsndfile reads (WAV among them), its channels mixed to one; "-": standard
// input. A regular file is read by libsndfile in place. Anything else (a pipe, a FIFO, a
// device) is read in order only: a WAV of PCM or float samples as they arrive, any other format
// taken in whole first (up to kLongestWholeInput) into an anonymous file that libsndfile reads.
// Throws UnreadableInput, InputInterrupted.
std::unique_ptr<SoundInput> OpenSoundFile(const std::string& path);
std::unique_ptr<SoundInput> OpenSoundInput(std::unique_ptr<InputStream> input);
// Headerless signed 16-bit little-endian mono at `rate`. "-": standard input.
std::unique_ptr<SoundInput> OpenRawSamples(const std::string& path, double rate);
std::unique_ptr<SoundInput> OpenRawSamples(std::unique_ptr<InputStream> input, double rate);

// The most of a non-WAV stream taken in before decoding: an hour of 16-bit mono at 8000 Hz is
// 58 MB, and the compressed formats hold far more in it.
inline constexpr std::size_t kLongestWholeInput = std::size_t{64} << 20;

}  // namespace lunt::cli
