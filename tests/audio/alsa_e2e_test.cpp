// SPDX-License-Identifier: MIT
// Plays through the real player and ALSA's default device into a private audio server and
// checks what arrived there.
#include <gtest/gtest.h>

#include "alsa_wave_out.hpp"
#include "captured_audio.hpp"
#include "sound.hpp"
#include "tone_synthesis.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class RealSoundPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
    player.InitWaveFormat();
  }

  // Plays the stream as one request and checks the capture and the time it took.
  void PlayAndCheck(MemoryStream& stream) {
    const std::vector<std::uint8_t> signal = stream.Bytes();
    const auto length = std::chrono::duration<double>(static_cast<double>(signal.size()) / 16000);
    const auto mark = capture.Mark();
    const auto started = Clock::now();
    ASSERT_EQ(player.OpenWaveOut(), 0) << device.LastError();
    EXPECT_EQ(player.PlayStream(stream), PlayResult::kPlayed) << device.LastError();
    player.CloseWaveOut();
    const std::chrono::duration<double> took = Clock::now() - started;
    EXPECT_GE(took.count(), length.count() - 0.05);
    EXPECT_LE(took.count(), length.count() + 0.6);
    // Wait for the signal and half a second of what followed it.
    const auto captured = capture.Since(mark, signal.size() + 8000, 5s);
    EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "");
  }

  static SignalState TwoTone(std::int32_t first_samples, std::int32_t total, std::int32_t f1,
                             std::int32_t f2) {
    SignalState s;
    s.SetTiming(first_samples, total - first_samples);
    s.SizeStreamToTotal();
    GenerateTwoTone(s, f1, f2);
    return s;
  }

  test::CapturedAudio capture;
  AlsaWaveOut device;
  WavePlayer player{device};
};

TEST_F(RealSoundPath, TwoToneSignalArrivesWholeAndInRealTime) {
  SignalState s = TwoTone(6000, 12000, 1071, 1241);
  ASSERT_EQ(s.SampleStream.Size(), 24000);
  PlayAndCheck(s.SampleStream);
}

TEST_F(RealSoundPath, SignalOfOneChunkIsHeard) {
  SignalState s = TwoTone(800, 1000, 2227, 2295);
  ASSERT_EQ(s.SampleStream.Size(), 2000);
  PlayAndCheck(s.SampleStream);
}

TEST_F(RealSoundPath, BackToBackRequestsEachPlayWhole) {
  SignalState s;
  FillOtbCall(s);
  PlayAndCheck(s.SampleStream);
  FillBlkTone(s);
  PlayAndCheck(s.SampleStream);
}

TEST(RealSoundPathFailure, MissingDeviceFailsToOpenAtOnce) {
  AlsaWaveOut device("lunt_no_such_device");
  WavePlayer player(device);
  player.InitWaveFormat();
  const auto started = Clock::now();
  EXPECT_EQ(player.OpenWaveOut(), -2);
  EXPECT_LT(Clock::now() - started, 1s);
  EXPECT_FALSE(device.LastError().empty());
  MemoryStream stream;
  stream.SetSize(100);
  EXPECT_EQ(player.PlayStream(stream), PlayResult::kNotOpen);
  player.CloseWaveOut();
}

}  // namespace
}  // namespace lunt
