// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

#include "simulated_wave_out.hpp"
#include "sound.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;

// A stream whose every byte differs from its neighbours, so that lost, doubled or reordered bytes
// show.
MemoryStream PatternStream(std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  for (std::size_t n = 0; n < bytes; ++n) data[n] = static_cast<std::uint8_t>(n * 7 + n / 251);
  MemoryStream s;
  s.Write(data);
  s.SetSize(static_cast<std::int64_t>(bytes));
  return s;
}

class Player : public ::testing::Test {
 protected:
  Player() { player.InitWaveFormat(); }

  // One whole request as the callers make it.
  PlayResult Request(MemoryStream& stream, const WavePlayer::MessagePump& pump = {}) {
    player.OpenWaveOut();
    const PlayResult r = player.PlayStream(stream, pump);
    player.CloseWaveOut();
    return r;
  }

  std::vector<std::size_t> ChunkLengths() const {
    std::vector<std::size_t> out;
    for (const auto& s : device.Submissions()) out.push_back(s.bytes.size());
    return out;
  }

  // The device played the submissions back to back from the first one's start.
  void ExpectNoGaps() const {
    const auto& subs = device.Submissions();
    for (std::size_t k = 1; k < subs.size(); ++k) {
      EXPECT_EQ(subs[k].starts_at, subs[k - 1].ends_at) << "gap before chunk " << k;
    }
  }

  SimulatedWaveOut device;
  WavePlayer player{device};
};

TEST_F(Player, WaveFormatIsSixteenBitMonoAtEightThousand) {
  const WaveFormat& f = player.Format();
  EXPECT_EQ(f.wFormatTag, 1);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nSamplesPerSec, 8000u);
  EXPECT_EQ(f.nAvgBytesPerSec, 16000u);
  EXPECT_EQ(f.nBlockAlign, 2);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(f.cbSize, 0);
}

TEST_F(Player, OpenPreparesTheRingAndCloseReleasesIt) {
  ASSERT_EQ(player.OpenWaveOut(), 0);
  EXPECT_EQ(device.Format().nAvgBytesPerSec, 16000u);
  EXPECT_EQ(player.WaveBufferSize(), 2048u);
  EXPECT_EQ(device.Prepared(), 256u);
  for (const WaveHeader& h : player.WaveHeaders()) {
    EXPECT_EQ(h.data.size(), 2048u);
    EXPECT_EQ(h.dwBufferLength, 2048u);
    EXPECT_EQ(h.dwFlags, 0u);
    EXPECT_EQ(h.dwLoops, 1u);
  }
  player.CloseWaveOut();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Resets(), 1u);
  for (const WaveHeader& h : player.WaveHeaders()) EXPECT_TRUE(h.data.empty());
}

TEST_F(Player, PlaysAWholeStreamInPacedChunksOfTwoKilobytes) {
  MemoryStream stream = PatternStream(24000);
  std::vector<std::size_t> submitted_at_pump;
  std::vector<bool> playing_at_pump;
  const PlayResult r = Request(stream, [&] {
    submitted_at_pump.push_back(device.Submissions().size());
    playing_at_pump.push_back(player.Playing());
  });

  EXPECT_EQ(r, PlayResult::kPlayed);
  std::vector<std::size_t> expected(11, 2048);
  expected.push_back(1472);
  EXPECT_EQ(ChunkLengths(), expected);
  EXPECT_EQ(device.SubmittedBytes(), stream.Bytes());
  // The pump runs once after every chunk, while Playing holds.
  std::vector<std::size_t> one_to_twelve(12);
  std::iota(one_to_twelve.begin(), one_to_twelve.end(), 1);
  EXPECT_EQ(submitted_at_pump, one_to_twelve);
  EXPECT_EQ(playing_at_pump, std::vector<bool>(12, true));

  // Pacing: the first wait returns at once, then chunk k goes in when chunk k-2 has finished.
  const auto& subs = device.Submissions();
  EXPECT_EQ(subs[0].submitted_at, 0ns);
  EXPECT_EQ(subs[1].submitted_at, 0ns);
  for (std::size_t k = 2; k < subs.size(); ++k) {
    EXPECT_EQ(subs[k].submitted_at, subs[k - 2].ends_at) << k;
  }
  EXPECT_EQ(device.MaxQueued(), 2u);
  ExpectNoGaps();

  // The last chunk was heard to its end before the device was closed.
  EXPECT_EQ(device.CutOffBuffers(), 0u);
  EXPECT_EQ(subs.back().ends_at, 1500ms);
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Size(), 24000);
  EXPECT_FALSE(device.IsOpen());
}

TEST_F(Player, ShortStreamsArePlayedWhole) {
  for (const std::size_t bytes : {0u, 2u, 2046u, 2048u, 2050u, 3200u}) {
    SCOPED_TRACE(bytes);
    device.ClearRecord();
    MemoryStream stream = PatternStream(bytes);
    ASSERT_EQ(Request(stream), PlayResult::kPlayed);
    EXPECT_EQ(device.SubmittedBytes(), stream.Bytes());
    EXPECT_EQ(device.CutOffBuffers(), 0u);
    EXPECT_EQ(device.Submissions().size(), bytes <= 2048 ? 1u : 2u);
    EXPECT_FALSE(player.Playing());
  }
}

TEST_F(Player, UsesTheRingOfHeadersInOrderAndWrapsAfterTheLast) {
  MemoryStream stream = PatternStream(300 * 2048);
  ASSERT_EQ(Request(stream), PlayResult::kPlayed);
  const auto& subs = device.Submissions();
  ASSERT_EQ(subs.size(), 300u);
  for (std::size_t k = 0; k < subs.size(); ++k) EXPECT_EQ(subs[k].header_slot, k % 256) << k;
  EXPECT_EQ(device.SubmittedBytes(), stream.Bytes());
}

TEST_F(Player, FailedOpenPlaysNothingAndWaitsForNothing) {
  device.FailNextOpen();
  MemoryStream stream = PatternStream(24000);
  int pumps = 0;
  EXPECT_EQ(player.OpenWaveOut(), -2);
  EXPECT_EQ(player.PlayStream(stream, [&] { ++pumps; }), PlayResult::kNotOpen);
  player.CloseWaveOut();
  EXPECT_EQ(pumps, 0);
  EXPECT_TRUE(device.Submissions().empty());
  EXPECT_EQ(device.Waits(), 0u);
  EXPECT_EQ(device.Prepared(), 0u);
  EXPECT_EQ(device.Resets(), 0u);
  EXPECT_EQ(device.Closes(), 0u);
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(stream.Position(), 0);

  device.FailNextOpen(false);
  EXPECT_EQ(Request(stream), PlayResult::kPlayed);
  EXPECT_EQ(device.SubmittedBytes(), stream.Bytes());
}

TEST_F(Player, DeviceThatStopsSignallingEndsTheRequestWithinTheBound) {
  MemoryStream stream = PatternStream(24000);
  ASSERT_EQ(player.OpenWaveOut(), 0);
  device.StopAfterFinished(3);
  EXPECT_EQ(player.PlayStream(stream), PlayResult::kDeviceFailed);
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(device.TimedOutWaits(), 1u);
  // It gave up one bound after the last chunk it could have waited for.
  const auto& subs = device.Submissions();
  EXPECT_EQ(subs.size(), 5u);
  EXPECT_EQ(device.Now(), subs[2].ends_at + player.WaitBound());
  EXPECT_GE(player.WaitBound(), 1000ms);
  EXPECT_LE(player.WaitBound(), 1200ms);
  EXPECT_GE(device.Resets(), 1u);
  player.CloseWaveOut();
  EXPECT_FALSE(device.IsOpen());

  device.ResumeSignalling();
  device.ClearRecord();
  EXPECT_EQ(Request(stream), PlayResult::kPlayed);
  EXPECT_EQ(device.SubmittedBytes(), stream.Bytes());
}

TEST_F(Player, RefusedBufferEndsTheRequestAtOnce) {
  MemoryStream stream = PatternStream(24000);
  device.RefuseWrite(4);
  EXPECT_EQ(Request(stream), PlayResult::kDeviceFailed);
  EXPECT_EQ(device.Submissions().size(), 4u);
  EXPECT_EQ(device.TimedOutWaits(), 0u);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(player.Playing());

  device.ClearRecord();
  EXPECT_EQ(Request(stream), PlayResult::kPlayed);
  EXPECT_EQ(device.SubmittedBytes(), stream.Bytes());
}

TEST_F(Player, SlowPumpLeavesGapsButLosesNothing) {
  MemoryStream stream = PatternStream(24000);
  EXPECT_EQ(Request(stream, [&] { device.Advance(300ms); }), PlayResult::kPlayed);
  EXPECT_EQ(device.SubmittedBytes(), stream.Bytes());
  EXPECT_EQ(device.CutOffBuffers(), 0u);
  EXPECT_EQ(device.TimedOutWaits(), 0u);
}

// A stop may take 0.2 s from the request, whatever the player waits for meanwhile.
constexpr SimulatedWaveOut::Duration kStopPromise = 200ms;

// Waits longer than a chunk: a device that plays out the end of the signal from a buffer of its
// own (2 s, longer than the player's bound) and one that stops signalling. The pump runs during
// them often enough for a stop request to end the request within the promise; without one, the
// play-out is waited for and the stopped device given up on one bound after its last signal.
struct LongWaitCase {
  const char* name;
  bool frozen;  // the device stops signalling after 10 buffers
  std::optional<SimulatedWaveOut::Duration> stop_after;  // into the long wait; none: no stop
  PlayResult expected;
};

class PlayerLongWait : public Player, public ::testing::WithParamInterface<LongWaitCase> {};

TEST_P(PlayerLongWait, IsWaitedThroughOrStoppedWithinThePromise) {
  const LongWaitCase& c = GetParam();
  constexpr SimulatedWaveOut::Duration kPlayOut = 2s;
  MemoryStream stream = PatternStream(24000);  // 12 chunks, the last one alone at the device
  if (c.frozen) {
    device.StopAfterFinished(10);
  } else {
    device.HoldLastBuffer(kPlayOut);
  }
  // When the long wait begins: after the last chunk's playing time, or the 10th chunk's.
  const SimulatedWaveOut::Duration long_wait_from =
      c.frozen ? SimulatedWaveOut::PlayingTime(10 * 2048) : SimulatedWaveOut::PlayingTime(24000);
  std::optional<SimulatedWaveOut::Duration> stop_requested_at;
  std::vector<SimulatedWaveOut::Duration> pumped_at;
  const PlayResult r = Request(stream, [&] {
    pumped_at.push_back(device.Now());
    if (c.stop_after && !stop_requested_at && device.Now() >= long_wait_from + *c.stop_after) {
      stop_requested_at = device.Now();
      player.RequestStop();
    }
  });
  EXPECT_EQ(r, c.expected);
  EXPECT_FALSE(player.Playing());
  EXPECT_FALSE(device.IsOpen());
  // The pump never paused for longer than the promise once the long wait had begun.
  for (std::size_t k = 1; k < pumped_at.size(); ++k) {
    if (pumped_at[k] > long_wait_from) {
      EXPECT_LE(pumped_at[k] - pumped_at[k - 1], kStopPromise);
    }
  }
  if (c.stop_after) {
    ASSERT_TRUE(stop_requested_at.has_value());
    EXPECT_LT(*stop_requested_at - (long_wait_from + *c.stop_after), kStopPromise);
    EXPECT_EQ(device.Now(), *stop_requested_at) << "the stop waited for the device";
  } else if (c.frozen) {
    EXPECT_EQ(device.Now(), SimulatedWaveOut::PlayingTime(10 * 2048) + player.WaitBound());
  } else {
    EXPECT_EQ(device.SubmittedBytes(), stream.Bytes());
    EXPECT_EQ(device.CutOffBuffers(), 0u);
    EXPECT_EQ(device.Now(), long_wait_from + kPlayOut);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BeyondAChunk, PlayerLongWait,
    ::testing::Values(
        LongWaitCase{"PlayOutWaitedFor", false, std::nullopt, PlayResult::kPlayed},
        LongWaitCase{"StopDuringPlayOut", false, 700ms, PlayResult::kStopped},
        LongWaitCase{"StoppedDeviceGivenUp", true, std::nullopt, PlayResult::kDeviceFailed},
        LongWaitCase{"StopWhileTheDeviceIsSilent", true, 300ms, PlayResult::kStopped}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Player, PlayOutIsWaitedForWithoutAPumpToo) {
  MemoryStream stream = PatternStream(3200);
  device.HoldLastBuffer(2s);
  EXPECT_EQ(Request(stream), PlayResult::kPlayed);
  EXPECT_EQ(device.CutOffBuffers(), 0u);
  EXPECT_EQ(device.Now(), SimulatedWaveOut::PlayingTime(3200) + 2s);
}

// A resize from inside the pump, as a mode switch during playback makes it.
struct ResizeCase {
  const char* name;
  std::size_t after_chunks;
  std::int64_t new_size;
  std::size_t expected_bytes;
};

class PlayerResize : public Player, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(PlayerResize, PlaysOnToTheNewEnd) {
  const ResizeCase& c = GetParam();
  MemoryStream stream = PatternStream(24000);
  const std::vector<std::uint8_t> original = stream.Bytes();
  std::size_t pumps = 0;
  EXPECT_EQ(Request(stream,
                    [&] {
                      if (++pumps == c.after_chunks) stream.SetSize(c.new_size);
                    }),
            PlayResult::kPlayed);
  const std::vector<std::uint8_t> heard = device.SubmittedBytes();
  ASSERT_EQ(heard.size(), c.expected_bytes);
  const std::size_t kept = std::min<std::size_t>(heard.size(), original.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(kept),
                         original.begin()));
  // Bytes that growing added carry silence.
  for (std::size_t n = kept; n < heard.size(); ++n) ASSERT_EQ(heard[n], 0) << n;
  EXPECT_EQ(device.CutOffBuffers(), 0u);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_FALSE(player.Playing());
}

INSTANTIATE_TEST_SUITE_P(DuringPlayback, PlayerResize,
                         ::testing::Values(ResizeCase{"ShrunkBelowThePlayedPart", 4, 4096,
                                                      4 * 2048},
                                           ResizeCase{"ShrunkToThePlayedPart", 4, 8192, 4 * 2048},
                                           ResizeCase{"ShrunkAheadOfThePosition", 4, 10000, 10000},
                                           ResizeCase{"GrownToDtivLength", 3, 38400, 38400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Player, ShrinkBelowThePlayedPartEndsAfterOneEmptyPass) {
  MemoryStream stream = PatternStream(24000);
  std::size_t pumps = 0;
  Request(stream, [&] {
    if (++pumps == 4) stream.SetSize(4096);
  });
  EXPECT_EQ(pumps, 5u);
  EXPECT_EQ(ChunkLengths(), (std::vector<std::size_t>{2048, 2048, 2048, 2048, 0}));
}

}  // namespace
}  // namespace lunt
