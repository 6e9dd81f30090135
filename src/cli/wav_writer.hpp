// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace lunt {

// The samples as a WAV file image (PCM, 16-bit, mono, 8000 Hz), built by libsndfile in memory
// (on Windows: RiffWavImage).
std::vector<std::uint8_t> WavImage(const std::vector<std::uint8_t>& pcm);
// The same image written by our own code, for the platforms without libsndfile.
std::vector<std::uint8_t> RiffWavImage(const std::vector<std::uint8_t>& pcm);

}  // namespace lunt
