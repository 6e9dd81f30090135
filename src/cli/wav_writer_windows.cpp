// SPDX-License-Identifier: MIT
#include "wav_writer.hpp"

namespace lunt {

std::vector<std::uint8_t> WavImage(const std::vector<std::uint8_t>& pcm) {
  return RiffWavImage(pcm);
}

}  // namespace lunt
