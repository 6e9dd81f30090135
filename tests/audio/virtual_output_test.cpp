// SPDX-License-Identifier: MIT
// The real sound path into a virtual output as bench PCs have one: a PulseAudio null sink at
// 44 100 Hz stereo whose monitor is being recorded. Such a sink renders ahead of what is heard
// and acknowledges the end of a stream only after its own buffer, so it shows both a player
// that lets it run dry (silence in the middle of a signal) and one that gives up on the end of
// a signal that was in fact played whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "private_audio_server.hpp"
#include "shell_command.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;

constexpr int kRenderRate = 8000;
constexpr int kMonitorRate = 44100;
constexpr int kMonitorChannels = 2;
// Sound is looked for in windows of 10 ms; a window is sound when a sample reaches 1 % of full
// scale (every signal is far louder, the resampler's ringing after an edge far quieter).
constexpr double kWindowSeconds = 0.010;
constexpr int kLoud = 328;
// A run of sound must last as long as the signal's own, to within three windows: its edges
// blur by a window or two through the resampler; a gap in playback lasts at least a chunk.
constexpr double kRunTolerance = 3 * kWindowSeconds;

struct SoundRun {
  double start;
  double length;
};

// The runs of sound in mono samples (every `step`-th 16-bit sample from `first` on) at `rate`.
std::vector<SoundRun> RunsOfSound(const std::vector<std::uint8_t>& bytes, int rate, int step) {
  const auto samples = bytes.size() / 2 / static_cast<std::size_t>(step);
  const auto window = static_cast<std::size_t>(rate * kWindowSeconds);
  std::vector<SoundRun> runs;
  bool in_run = false;
  for (std::size_t w = 0; w * window < samples; ++w) {
    int peak = 0;
    for (std::size_t i = w * window; i < std::min(samples, (w + 1) * window); ++i) {
      const std::size_t at = i * static_cast<std::size_t>(step) * 2;
      const auto sample = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    const double t = static_cast<double>(w) * kWindowSeconds;
    if (peak >= kLoud && !in_run) runs.push_back({t, 0});
    if (peak >= kLoud) runs.back().length = t + kWindowSeconds - runs.back().start;
    in_run = peak >= kLoud;
  }
  return runs;
}

std::string Describe(const std::vector<SoundRun>& runs) {
  std::string text;
  for (const SoundRun& r : runs) {
    text += (text.empty() ? "" : ", ") + std::to_string(r.length).substr(0, 5) + " s at " +
            std::to_string(r.start).substr(0, 5);
  }
  return "[" + text + "]";
}

std::vector<std::uint8_t> Rendered(const std::string& mode, const std::string& key) {
  const test::Outcome r = test::Run({LUNT_TONES, "render", mode, key, "--raw"});
  EXPECT_EQ(r.status, 0) << r.err;
  return {r.out.begin(), r.out.end()};
}

// The size of the capture file once it has not grown for half a second (at most ten seconds).
std::uintmax_t QuietSize(const test::CapturedAudio& capture) {
  constexpr auto kQuiet = 500ms;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  auto size = capture.Mark();
  for (;;) {
    std::this_thread::sleep_for(kQuiet);
    const auto now = capture.Mark();
    if (now == size || std::chrono::steady_clock::now() > deadline) return now;
    size = now;
  }
}

struct PlayCase {
  const char* what;
  std::string mode;
  std::vector<std::string> keys;
};

class RecordedNullSink : public ::testing::TestWithParam<PlayCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started()) << "the private audio server did not start";
    // The recorder of a fresh monitor misses the first stream the sink plays (PulseAudio's
    // doing, whatever plays it); from the second on it hears every frame.
    const test::Outcome first = test::Run({LUNT_TONES, "play", "sip2", "code:1"});
    ASSERT_EQ(first.status, 0) << first.err;
  }

  test::PrivateAudioServer server{"null-sink", test::ServerSink::kRecordedNullSink};
};

// Each play succeeds, and the monitor hears each signal as one run of sound as long as the
// signal's own runs (silence between signals as the gap), nothing cut short or torn apart.
// Played three times: the faults showed in one play of two to four.
TEST_P(RecordedNullSink, EveryPlaySucceedsAndIsHeardWithoutGaps) {
  constexpr int kPlays = 3;
  constexpr double kGapSeconds = 0.5;
  const PlayCase& c = GetParam();
  std::vector<SoundRun> expected_runs;
  for (const std::string& key : c.keys) {
    for (const SoundRun run : RunsOfSound(Rendered(c.mode, key), kRenderRate, 1)) {
      expected_runs.push_back(run);
    }
  }
  std::vector<std::string> command = {LUNT_TONES, "play", c.mode};
  command.insert(command.end(), c.keys.begin(), c.keys.end());
  command.insert(command.end(), {"--gap", std::to_string(kGapSeconds)});

  const test::CapturedAudio capture = server.Capture();
  for (int play = 1; play <= kPlays; ++play) {
    const auto mark = capture.Mark() & ~std::uintmax_t{kMonitorChannels * 2 - 1};  // a frame
    const test::Outcome r = test::Run(command);
    ASSERT_EQ(r.status, 0) << "play " << play << ": " << r.err;
    // The command ends once the server has played its end; the recorder has all of it once its
    // file stops growing (it records only while the sink plays).
    const auto captured = capture.Since(mark, QuietSize(capture) - mark, 0s);
    std::vector<SoundRun> heard = RunsOfSound(captured, kMonitorRate, kMonitorChannels);
    ASSERT_EQ(heard.size(), expected_runs.size())
        << "play " << play << " heard " << Describe(heard) << ", sent " << Describe(expected_runs);
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_NEAR(heard[i].length, expected_runs[i].length, kRunTolerance)
          << "play " << play << " heard " << Describe(heard) << ", sent "
          << Describe(expected_runs);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RecordedNullSink,
    ::testing::Values(PlayCase{"OneChunkAndATail", "sip2", {"key:1"}},
                      PlayCase{"TwoTones", "lunt", {"code:1"}},
                      PlayCase{"ThreeSignals", "lunt", {"code:1", "code:2", "ОТБ"}}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace lunt
