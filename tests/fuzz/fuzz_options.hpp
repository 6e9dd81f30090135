// SPDX-License-Identifier: MIT
// The first byte of each input of the decode fuzz target chooses the options decode runs with,
// so that the fuzzer explores them as it explores the bytes; the rest is the input itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lunt::fuzz {

struct DecodeOptions {
  std::optional<int> mode;  // --mode 1..4
  std::optional<double> min_confidence;
  std::optional<double> raw_rate;  // --raw --rate; none: a sound file
};

// The values tried: the bounds of --min-confidence and one between; raw rates at the decoder's
// least rate, just above the first whole-factor decimation, a common high one and the highest.
inline constexpr std::array<std::optional<double>, 4> kMinConfidences{std::nullopt, 0.0, 0.5, 1.0};
inline constexpr std::array<double, 4> kRawRates{8000, 16001, 44100, 384000};
inline constexpr int kModes = 4;

// Bits 0-2: the mode (0 or above kModes: every mode); 3-4: the confidence; 5: raw; 6-7: its rate.
inline DecodeOptions ReadOptionByte(const std::uint8_t byte) {
  DecodeOptions options;
  if (const int mode = byte & 7; mode >= 1 && mode <= kModes) options.mode = mode;
  options.min_confidence = kMinConfidences[(byte >> 3) & 3];
  if ((byte >> 5) & 1) options.raw_rate = kRawRates[(byte >> 6) & 3];
  return options;
}

inline std::uint8_t OptionByte(const int mode, const std::size_t confidence_index,
                               const std::optional<std::size_t> raw_rate_index) {
  auto byte = static_cast<std::uint8_t>(mode | (confidence_index << 3));
  if (raw_rate_index) byte |= static_cast<std::uint8_t>(0x20 | (*raw_rate_index << 6));
  return byte;
}

}  // namespace lunt::fuzz
