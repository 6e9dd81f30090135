// SPDX-License-Identifier: MIT
// Plays through the real player and ALSA's default device into a private audio server and
// checks what arrived there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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

  // Plays the stream as one request and checks the capture and that it played in real time.
  // The time is that of PlayStream alone: connecting to the server (the open) takes long on a
  // loaded machine, and has bounds of its own.
  void PlayAndCheck(MemoryStream& stream) {
    // Beyond the signal's own length: the server's latency and the wake-ups of a loaded machine.
    // A player that waited out a buffer's bound (over a second) or paced slower than the device
    // plays would exceed it; one that ended before the signal was heard would end too early.
    constexpr double kPlayOutSlack = 0.6;
    constexpr double kEarly = 0.05;
    const std::vector<std::uint8_t> signal = stream.Bytes();
    const auto length = std::chrono::duration<double>(static_cast<double>(signal.size()) / 16000);
    const auto mark = capture.Mark();
    ASSERT_EQ(player.OpenWaveOut(), 0) << device.LastError();
    const auto started = Clock::now();
    EXPECT_EQ(player.PlayStream(stream), PlayResult::kPlayed) << device.LastError();
    const std::chrono::duration<double> took = Clock::now() - started;
    player.CloseWaveOut();
    EXPECT_GE(took.count(), length.count() - kEarly);
    EXPECT_LE(took.count(), length.count() + kPlayOutSlack);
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

// An ALSA device that takes only floating-point samples, defined in the test's own home: a
// device that truly refuses the format.
constexpr const char* kFloatOnlyDevice = R"(pcm.lunt_float_only {
  type lfloat
  slave { pcm "null" format S16_LE }
}
)";

void WriteAlsaConfiguration(const std::string& text) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  std::ofstream(std::string(home) + "/.asoundrc") << text;
}

// Why an open failed decides what the user is told: a sink the server lacks is a missing device,
// not a format the device refuses; and a device that refuses the format says so.
TEST(RealSoundPathFailure, OpenFailuresNameTheirCause) {
  test::CapturedAudio capture;  // points ALSA's default device at the private server
  ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  WriteAlsaConfiguration(kFloatOnlyDevice);
  struct Case {
    const char* device;
    const char* sink;  // PULSE_SINK for the open, or null
    DeviceProblem problem;
    const char* text;
  };
  const Case cases[] = {
      {"default", "lunt_no_such_sink", DeviceProblem::kNotFound, "no such sink or source"},
      {"lunt_float_only", nullptr, DeviceProblem::kFormat, "does not take 16-bit mono at 8000 Hz"},
      // A name ALSA cannot even parse, or a card that is not there: the name is the problem,
      // not the format.
      {"plug:", nullptr, DeviceProblem::kBadName, "malformed device name"},
      {"hw:0,a", nullptr, DeviceProblem::kBadName, "malformed device name"},
      {"hw:99,0", nullptr, DeviceProblem::kBadName, "or no such card"},
      {"lunt_no_such_device", nullptr, DeviceProblem::kNotFound, "device not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    if (c.sink) setenv("PULSE_SINK", c.sink, 1);
    AlsaWaveOut device(c.device);
    WavePlayer player(device);
    player.InitWaveFormat();
    EXPECT_EQ(player.OpenWaveOut(), -2);
    unsetenv("PULSE_SINK");
    EXPECT_EQ(device.LastProblem(), c.problem);
    EXPECT_NE(device.LastError().find(c.text), std::string::npos) << device.LastError();
    player.CloseWaveOut();
  }
  WriteAlsaConfiguration("");
}

}  // namespace
}  // namespace lunt
