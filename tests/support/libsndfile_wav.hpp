// SPDX-License-Identifier: MIT
#pragma once
// The WAV image of samples as libsndfile writes it (PCM, 16-bit, mono, 8000 Hz), built in
// memory: the independent reference for the files lunt-tones writes. Needs libsndfile linked.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lunt::test {

namespace libsndfile_wav {

// A growable byte buffer behind libsndfile's virtual I/O.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  // Byte offset shared by reads and writes; Seek may leave it past the end of `bytes`.
  sf_count_t position = 0;
};

inline sf_count_t Length(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

inline sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : Length(user);
  // Clamped only below: offset -10 from position 4 gives 0, while a target past the end is kept.
  f->position = std::max<sf_count_t>(0, base + offset);
  return f->position;
}

inline sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  // At or past the end the difference is zero or negative, so n becomes 0, which tells libsndfile
  // the data has ended.
  const sf_count_t n = std::clamp<sf_count_t>(Length(user) - f->position, 0, count);
  std::memcpy(ptr, f->bytes.data() + f->position, static_cast<std::size_t>(n));
  f->position += n;
  return n;
}

inline sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(f->position + count);
  // Grows but never shrinks: rewriting the header at position 0 must keep the samples behind it. A
  // gap left by a seek past the end is filled with zeros.
  if (end > f->bytes.size()) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->position, ptr, static_cast<std::size_t>(count));
  f->position += count;
  return count;
}

inline sf_count_t Tell(void* user) {
  return static_cast<MemoryFile*>(user)->position;
}

struct Closer {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace libsndfile_wav

inline std::vector<std::uint8_t> LibsndfileWavImage(const std::vector<std::uint8_t>& pcm) {
  using namespace libsndfile_wav;
  // The callbacks go by position, in the order SF_VIRTUAL_IO declares them.
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  MemoryFile file;
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  {
    // The inner scope closes the handle before `file.bytes` is returned, since sf_close may still
    // update the header through Write. `io` and `file` must outlive the handle.
    const std::unique_ptr<SNDFILE, Closer> sf(sf_open_virtual(&io, SFM_WRITE, &info, &file));
    // With no handle, sf_strerror(nullptr) gives the error of the failed open.
    if (!sf) throw std::runtime_error(std::string("libsndfile: ") + sf_strerror(nullptr));
    std::vector<short> samples(pcm.size() / 2);
    for (std::size_t n = 0; n < samples.size(); ++n) {
      // Low byte first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1. An odd last byte is
      // dropped.
      samples[n] =
          static_cast<short>(static_cast<std::uint16_t>(pcm[2 * n] | (pcm[2 * n + 1] << 8)));
    }
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_write_short(sf.get(), samples.data(), count) != count) {
      throw std::runtime_error(std::string("libsndfile: ") + sf_strerror(sf.get()));
    }
  }
  return file.bytes;
}

}  // namespace lunt::test
