// SPDX-License-Identifier: MIT
#include "memory_stream.hpp"

#include <algorithm>
#include <stdexcept>

namespace lunt {

// Every method here keeps position_ <= bytes_.size(), and Read relies on it.
void MemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw std::invalid_argument("stream size must not be negative");
  bytes_.resize(static_cast<std::size_t>(size), 0);
  // Without the clamp, a shrink below the position would make the unsigned subtraction in Read
  // wrap around to a huge count.
  position_ = std::min(position_, bytes_.size());
}

std::size_t MemoryStream::Read(std::span<std::uint8_t> destination) {
  const std::size_t count = std::min(destination.size(), bytes_.size() - position_);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, destination.begin());
  position_ += count;
  return count;
}

void MemoryStream::Write(std::span<const std::uint8_t> source) {
  const std::size_t end = position_ + source.size();
  if (end > bytes_.size()) bytes_.resize(end, 0);
  std::copy(source.begin(), source.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ = end;
}

void MemoryStream::WriteSamples(std::span<const std::int16_t> samples) {
  // Grows once, before the loop, so that each indexed store lands inside the vector. At position
  // 4, three samples end at byte 10.
  const std::size_t end = position_ + 2 * samples.size();
  if (end > bytes_.size()) bytes_.resize(end, 0);
  for (const std::int16_t sample : samples) {
    // Splitting the unsigned bit pattern keeps the sign intact: -2 becomes 0xFFFE, stored as FE
    // then FF.
    const auto bits = static_cast<std::uint16_t>(sample);
    bytes_[position_++] = static_cast<std::uint8_t>(bits & 0xFFu);
    bytes_[position_++] = static_cast<std::uint8_t>(bits >> 8);
  }
}

std::int16_t MemoryStream::SampleAt(std::size_t n) const {
  // Both bytes must exist: with 5 bytes, n = 2 needs byte 5 and throws.
  if (2 * n + 1 >= bytes_.size()) throw std::out_of_range("sample outside the stream");
  const auto bits = static_cast<std::uint16_t>(bytes_[2 * n] | (bytes_[2 * n + 1] << 8));
  return static_cast<std::int16_t>(bits);
}

}  // namespace lunt
