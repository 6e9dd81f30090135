// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lunt {

// A growable in-memory byte stream with a read/write position. It holds the signal to play as
// headerless PCM: mono, 8000 samples per second, signed 16-bit samples, low byte first.
class MemoryStream {
 public:
  // Keeps the position while it lies within the new size, otherwise moves it to the new end.
  // Bytes added by growing are zero (silence).
  void SetSize(std::int64_t size);
  void SeekStart() { position_ = 0; }

  // Copies up to destination.size() bytes from the position on; returns how many were read.
  std::size_t Read(std::span<std::uint8_t> destination);
  // Writes at the position, extending the stream (with zeros up to the position) past its end.
  void Write(std::span<const std::uint8_t> source);
  // Writes signed 16-bit samples, low byte first.
  void WriteSamples(std::span<const std::int16_t> samples);
  void WriteSample(std::int16_t sample) { WriteSamples(std::span(&sample, 1)); }

  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t Position() const { return static_cast<std::int64_t>(position_); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // Sample n, counted from 0; the stream must hold it.
  std::int16_t SampleAt(std::size_t n) const;
  std::size_t SampleCount() const { return bytes_.size() / 2; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace lunt
