// SPDX-License-Identifier: MIT
// The WAV image written field by field: the canonical 44-byte header (RIFF, "fmt " of 16 bytes,
// "data") before the samples, all little-endian, as libsndfile writes it for this format.
#include "wav_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace lunt {
namespace {

constexpr std::size_t kHeaderSize = 44;

// Writes little-endian fields one after another.
class FieldWriter {
 public:
  explicit FieldWriter(std::uint8_t* at) : at_(at) {}
  void Tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) *at_++ = static_cast<std::uint8_t>(tag[i]);
  }
  void U16(std::uint32_t v) {
    *at_++ = static_cast<std::uint8_t>(v & 0xFF);
    *at_++ = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }

 private:
  std::uint8_t* at_;
};

}  // namespace

std::vector<std::uint8_t> WavImage(const std::vector<std::uint8_t>& pcm) {
  constexpr std::uint32_t kRate = 8000;
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBits = 16;
  constexpr std::uint32_t kBlockAlign = kChannels * kBits / 8;
  if (pcm.size() > 0xFFFFFFFFu - 36) throw std::length_error("too many samples for a WAV file");
  const auto data_size = static_cast<std::uint32_t>(pcm.size());
  std::vector<std::uint8_t> out(kHeaderSize + pcm.size());
  FieldWriter header(out.data());
  header.Tag("RIFF");
  header.U32(36 + data_size);
  header.Tag("WAVE");
  header.Tag("fmt ");
  header.U32(16);
  header.U16(1);  // PCM
  header.U16(kChannels);
  header.U32(kRate);
  header.U32(kRate * kBlockAlign);
  header.U16(kBlockAlign);
  header.U16(kBits);
  header.Tag("data");
  header.U32(data_size);
  std::copy(pcm.begin(), pcm.end(), out.begin() + kHeaderSize);
  return out;
}

}  // namespace lunt
