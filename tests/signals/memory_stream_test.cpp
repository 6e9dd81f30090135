// SPDX-License-Identifier: MIT
#include "memory_stream.hpp"

#include <gtest/gtest.h>

#include <array>

namespace lunt {
namespace {

// The buffer holds 40 bytes, so Read moves the position to 40. Sizes 60 and 40 still contain that
// position; size 10 does not and pulls it back to 10, where nothing is left to read.
TEST(MemoryStream, SetSizeKeepsPositionInsideAndMovesItToTheNewEndOtherwise) {
  MemoryStream s;
  s.SetSize(100);
  EXPECT_EQ(s.Position(), 0);
  std::array<std::uint8_t, 40> buf{};
  s.Read(buf);
  EXPECT_EQ(s.Position(), 40);
  s.SetSize(60);
  EXPECT_EQ(s.Position(), 40);
  s.SetSize(40);
  EXPECT_EQ(s.Position(), 40);
  s.SetSize(10);
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(s.Read(buf), 0u);
}

// A sample takes two bytes, so eight bytes hold four samples and indexes 1 to 3 are the added
// ones.
TEST(MemoryStream, GrowingAddsSilence) {
  MemoryStream s;
  s.WriteSample(-1);
  s.SetSize(8);
  EXPECT_EQ(s.SampleAt(0), -1);
  for (std::size_t n = 1; n < 4; ++n) EXPECT_EQ(s.SampleAt(n), 0);
}

TEST(MemoryStream, WritesAreLittleEndianAndExtendPastTheEnd) {
  MemoryStream s;
  s.SetSize(2);
  s.SeekStart();
  s.WriteSample(17377);
  // This write starts at byte 2, the old end, so the stream grows to 4 bytes.
  s.WriteSample(-24575);
  ASSERT_EQ(s.Size(), 4);
  // 17377 is 0x43E1, stored low byte first.
  EXPECT_EQ(s.Bytes()[0], 0xE1);
  EXPECT_EQ(s.Bytes()[1], 0x43);
  EXPECT_EQ(s.SampleAt(1), -24575);
  EXPECT_EQ(s.Position(), 4);
}

TEST(MemoryStream, ReadStopsAtTheEnd) {
  MemoryStream s;
  s.SetSize(5);
  std::array<std::uint8_t, 8> buf{};
  EXPECT_EQ(s.Read(buf), 5u);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_THROW(s.SetSize(-1), std::invalid_argument);
}

}  // namespace
}  // namespace lunt
