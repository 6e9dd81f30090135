// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace lunt {

// The samples as a WAV file image (PCM, 16-bit, mono, 8000 Hz): the canonical 44-byte header
// before the samples, byte for byte as libsndfile writes this format.
std::vector<std::uint8_t> WavImage(const std::vector<std::uint8_t>& pcm);

}  // namespace lunt
