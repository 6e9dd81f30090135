// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "input_stream.hpp"

// WAV as a stream: the header read in order without going back, so that a WAV from a pipe is
// decoded as its samples arrive.
namespace lunt::cli {

// How the samples of a headerless or WAV stream are stored, frame after frame, little-endian.
struct PcmFormat {
  enum class Encoding { kUnsigned8, kSigned16, kSigned24, kSigned32, kFloat32, kFloat64 };
  Encoding encoding = Encoding::kSigned16;
  int channels = 1;
  double rate = 0;

  std::size_t SampleBytes() const;
  std::size_t FrameBytes() const { return SampleBytes() * static_cast<std::size_t>(channels); }
};

struct WavStreamHeader {
  PcmFormat format;
  std::optional<std::uint64_t> data_bytes;  // none: the samples run to the end of the stream
};

// The first bytes of a WAV file ("RIFF", its size, "WAVE").
inline constexpr std::size_t kWavSignatureBytes = 12;
bool HasWavSignature(std::span<const std::uint8_t> first);

// Reads the chunks after the signature up to the first sample, appending every byte read to
// `consumed`. None when the file's encoding is not one of PcmFormat's (ADPCM, μ-law, ...): the
// caller reads it whole instead, from `consumed` and the rest. Throws UnreadableInput (a
// malformed header, or one whose rate or channels are beyond any recording), InputInterrupted.
std::optional<WavStreamHeader> ReadWavStreamHeader(InputStream& input,
                                                   std::vector<std::uint8_t>& consumed);

// The frames as mono samples (1.0: full scale), their channels mixed; `frames` holds whole ones.
void MixFrames(const PcmFormat& format, std::span<const std::uint8_t> frames,
               std::vector<float>& samples);

}  // namespace lunt::cli
