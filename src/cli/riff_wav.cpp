// SPDX-License-Identifier: MIT
// The WAV image written field by field: the canonical 44-byte header (RIFF, "fmt " of 16 bytes,
// "data") before the samples, all little-endian, as libsndfile writes it for this format.
#include "wav_writer.hpp"

#include <stdexcept>

namespace lunt {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<std::uint8_t> RiffWavImage(const std::vector<std::uint8_t>& pcm) {
  constexpr std::uint32_t kRate = 8000;
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBits = 16;
  constexpr std::uint32_t kBlockAlign = kChannels * kBits / 8;
  if (pcm.size() > 0xFFFFFFFFu - 36) throw std::length_error("too many samples for a WAV file");
  const auto data_size = static_cast<std::uint32_t>(pcm.size());
  std::vector<std::uint8_t> out;
  out.reserve(44 + pcm.size());
  PutTag(out, "RIFF");
  Put32(out, 36 + data_size);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, kChannels);
  Put32(out, kRate);
  Put32(out, kRate * kBlockAlign);
  Put16(out, kBlockAlign);
  Put16(out, kBits);
  PutTag(out, "data");
  Put32(out, data_size);
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

}  // namespace lunt
