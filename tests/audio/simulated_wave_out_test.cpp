// SPDX-License-Identifier: MIT
#include "simulated_wave_out.hpp"

#include <gtest/gtest.h>

namespace lunt {
namespace {

using namespace std::chrono_literals;

// Checks when the simulated device signals its event and how far its own clock moves, so the
// expected times are exact. Fill readies a header over a buffer the caller keeps; tests then write
// headers, wait or advance, and read the clock and done flags.
void Fill(WaveHeader& h, std::vector<std::uint8_t>& buffer, std::uint32_t bytes,
          SimulatedWaveOut& device) {
  buffer.assign(bytes, 1);
  h.data = buffer;
  h.dwBufferLength = bytes;
  device.Prepare(h);
}

TEST(SimulatedWaveOut, SignalsOnOpenThenOncePerFinishedBufferOnItsClock) {
  SimulatedWaveOut device;
  ASSERT_TRUE(device.Open(WaveFormat{}));
  WaveHeader a, b;
  std::vector<std::uint8_t> bytes_a, bytes_b;
  Fill(a, bytes_a, 2048, device);
  Fill(b, bytes_b, 1024, device);
  ASSERT_TRUE(device.Write(a));
  EXPECT_TRUE(device.WaitEvent(1s));  // the open signal
  EXPECT_EQ(device.Now(), 0ns);
  ASSERT_TRUE(device.Write(b));
  EXPECT_TRUE(device.WaitEvent(1s));
  // 16-bit mono at 8000 Hz is 16000 bytes a second, so 2048 bytes last 128 ms.
  EXPECT_EQ(device.Now(), 128ms);
  EXPECT_TRUE(a.done);
  EXPECT_FALSE(b.done);
  EXPECT_TRUE(device.WaitEvent(1s));
  // The second buffer follows without a gap: 128 + 64 ms.
  EXPECT_EQ(device.Now(), 192ms);
  EXPECT_TRUE(b.done);
  EXPECT_FALSE(device.WaitEvent(500ms));  // nothing left to finish
  // A wait that runs out still moves the clock by its full length: 192 + 500.
  EXPECT_EQ(device.Now(), 692ms);
}

TEST(SimulatedWaveOut, SignalsMergeWhileNobodyWaitsAndResetGivesBuffersBack) {
  SimulatedWaveOut device;
  ASSERT_TRUE(device.Open(WaveFormat{}));
  WaveHeader a, b, c;
  std::vector<std::uint8_t> bytes_a, bytes_b, bytes_c;
  Fill(a, bytes_a, 160, device);
  Fill(b, bytes_b, 160, device);
  Fill(c, bytes_c, 16000, device);
  device.Write(a);
  device.Write(b);
  device.Write(c);
  // Ends a and b, 10 ms each; c lasts a second.
  device.Advance(20ms);
  EXPECT_TRUE(device.WaitEvent(0ms));
  EXPECT_FALSE(device.WaitEvent(0ms));
  device.Reset();
  EXPECT_TRUE(c.done);
  EXPECT_EQ(device.CutOffBuffers(), 1u);
}

}  // namespace
}  // namespace lunt
