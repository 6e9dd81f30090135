// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace lunt {

// A constant table of 32-bit signed values read by an index that starts at 1, as the signalling
// plans number their tones and code buttons. Reading outside 1..N throws instead of reading
// neighbouring memory.
template <std::size_t N>
class OneBasedTable {
 public:
  constexpr explicit OneBasedTable(const std::array<std::int32_t, N>& values) : values_(values) {}

  constexpr std::int32_t operator[](std::int32_t index) const {
    if (index < 1 || static_cast<std::size_t>(index) > N) {
      throw std::out_of_range("table index outside 1..N");
    }
    return values_[static_cast<std::size_t>(index - 1)];
  }

  static constexpr std::int32_t Size() { return static_cast<std::int32_t>(N); }

 private:
  std::array<std::int32_t, N> values_;
};

}  // namespace lunt
