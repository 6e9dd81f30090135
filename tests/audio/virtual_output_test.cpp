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
#include "test_names.hpp"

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

// The size of the capture file once the recorder has all that was played: once the file has not
// grown for half a second (a recorder that records only while the sink plays), or has grown by a
// second and ended in half a second of silence (one of short latency, which records the sink's
// silence too and lags it by far less); at most ten seconds.
std::uintmax_t QuietSize(const test::CapturedAudio& capture) {
  constexpr auto kQuiet = 500ms;
  constexpr std::uintmax_t kBytesPerSecond = kMonitorRate * kMonitorChannels * 2;
  constexpr std::uintmax_t kQuietBytes = kBytesPerSecond / 2;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const auto start = capture.Mark();
  auto size = start;
  for (;;) {
    std::this_thread::sleep_for(kQuiet);
    const auto now = capture.Mark();
    if (now == size || std::chrono::steady_clock::now() > deadline) return now;
    if (now >= start + kBytesPerSecond) {
      const auto tail = capture.Since(now - kQuietBytes, kQuietBytes, 0s);
      if (RunsOfSound({tail.begin(), tail.begin() + kQuietBytes}, kMonitorRate, kMonitorChannels)
              .empty()) {
        return now;
      }
    }
    size = now;
  }
}

// Runs `command`, which plays the runs of sound `sent` (in mode, key order) into the sink, and
// tells whether it succeeded and the sink's monitor heard each of them as one run of sound as
// long as sent: nothing cut short, torn apart or left out. A run may start up to
// `start_allowance` seconds late (see MonitorRecordedAtShortLatency).
::testing::AssertionResult PlaysAndIsHeardWhole(const test::CapturedAudio& capture,
                                                const std::vector<std::string>& command,
                                                const std::vector<SoundRun>& sent,
                                                double start_allowance = 0) {
  const auto mark = capture.Mark() & ~std::uintmax_t{kMonitorChannels * 2 - 1};  // a frame
  const test::Outcome r = test::Run(command);
  if (r.status != 0) return ::testing::AssertionFailure() << "exit " << r.status << ": " << r.err;
  // The command ends once the server has played its end.
  const auto captured = capture.Since(mark, QuietSize(capture) - mark, 0s);
  const std::vector<SoundRun> heard = RunsOfSound(captured, kMonitorRate, kMonitorChannels);
  const auto wrong = [&] {
    return ::testing::AssertionFailure()
           << "heard " << Describe(heard) << ", sent " << Describe(sent);
  };
  if (heard.size() != sent.size()) return wrong();
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (heard[i].length > sent[i].length + kRunTolerance ||
        heard[i].length < sent[i].length - kRunTolerance - start_allowance) {
      return wrong();
    }
  }
  return ::testing::AssertionSuccess();
}

// The runs of sound of the keys' signals, one after the other.
std::vector<SoundRun> SentRuns(const std::string& mode, const std::vector<std::string>& keys) {
  std::vector<SoundRun> runs;
  for (const std::string& key : keys) {
    for (const SoundRun run : RunsOfSound(Rendered(mode, key), kRenderRate, 1)) {
      runs.push_back(run);
    }
  }
  return runs;
}

std::vector<std::string> PlayCommand(const std::string& mode, const std::vector<std::string>& keys,
                                     double gap_seconds) {
  std::vector<std::string> command = {LUNT_TONES, "play", mode};
  command.insert(command.end(), keys.begin(), keys.end());
  command.insert(command.end(), {"--gap", std::to_string(gap_seconds)});
  return command;
}

struct PlayCase {
  const char* what;
  std::string mode;
  std::vector<std::string> keys;
};

void PrintTo(const PlayCase& c, std::ostream* os) {
  *os << c.what << " " << c.mode;
  for (const std::string& key : c.keys) *os << " " << key;
}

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
  const std::vector<SoundRun> sent = SentRuns(c.mode, c.keys);
  const test::CapturedAudio capture = server.Capture();
  for (int play = 1; play <= kPlays; ++play) {
    EXPECT_TRUE(PlaysAndIsHeardWhole(capture, PlayCommand(c.mode, c.keys, kGapSeconds), sent))
        << "play " << play;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RecordedNullSink,
    ::testing::Values(PlayCase{"OneChunkAndATail", "sip2", {"key:1"}},
                      PlayCase{"TwoTones", "lunt", {"code:1"}},
                      PlayCase{"ThreeSignals", "lunt", {"code:1", "code:2", "ОТБ"}}),
    test::NamedAsPrinted());

// A client may set PULSE_LATENCY_MSEC, which PulseAudio's client library takes as the length of
// the stream's buffer in the server; ALSA's PulseAudio plugin then miscounts the frames played.
struct LatencyCase {
  const char* what;
  const char* latency_msec;  // null: the variable unset
  int rate;                  // the sink's; its monitor is recorded at 44 100 Hz stereo
  int channels;
  // A null sink at 8000 Hz renders seconds ahead and hands its monitor's recorder pieces of two
  // seconds, losing the start of a new stream there: only the command's result is looked at.
  bool monitor_keeps_every_frame;
};

void PrintTo(const LatencyCase& c, std::ostream* os) {
  *os << c.what;
}

class ServerLatencySetByTheUser : public ::testing::TestWithParam<LatencyCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started()) << "the private audio server did not start";
    const test::Outcome first = test::Run({LUNT_TONES, "play", "sip2", "code:1"});
    ASSERT_EQ(first.status, 0) << first.err;
    if (GetParam().latency_msec != nullptr) {
      setenv("PULSE_LATENCY_MSEC", GetParam().latency_msec, 1);
    }
  }
  void TearDown() override { unsetenv("PULSE_LATENCY_MSEC"); }

  test::PrivateAudioServer server{
      "latency", test::ServerSink::kRecordedNullSink,
      std::to_string(GetParam().rate) + " " + std::to_string(GetParam().channels)};
};

// Whatever latency the user's environment asks of the server, a signal longer than the device's
// buffer plays and the command succeeds; where the sink's monitor keeps every frame it hears the
// signal's own runs of sound, without a gap.
TEST_P(ServerLatencySetByTheUser, SignalPlaysWholeAndSucceeds) {
  const std::vector<std::string> keys = {"code:1"};
  if (!GetParam().monitor_keeps_every_frame) {
    const test::Outcome r = test::Run({LUNT_TONES, "play", "lunt", "code:1"});
    EXPECT_EQ(r.status, 0) << r.err;
    return;
  }
  EXPECT_TRUE(
      PlaysAndIsHeardWhole(server.Capture(), PlayCommand("lunt", keys, 0), SentRuns("lunt", keys)));
}

INSTANTIATE_TEST_SUITE_P(
    Latencies, ServerLatencySetByTheUser,
    ::testing::Values(LatencyCase{"unset_8000_mono", nullptr, 8000, 1, false},
                      LatencyCase{"ms20_8000_mono", "20", 8000, 1, false},
                      LatencyCase{"ms60_8000_mono", "60", 8000, 1, false},
                      LatencyCase{"ms200_8000_mono", "200", 8000, 1, false},
                      LatencyCase{"ms500_8000_mono", "500", 8000, 1, false},
                      LatencyCase{"unset_44100_stereo", nullptr, 44100, 2, true},
                      LatencyCase{"ms20_44100_stereo", "20", 44100, 2, true},
                      LatencyCase{"ms60_44100_stereo", "60", 44100, 2, true},
                      LatencyCase{"ms200_44100_stereo", "200", 44100, 2, true},
                      LatencyCase{"ms500_44100_stereo", "500", 44100, 2, true}),
    test::NamedAsPrinted());

// A recorder of the sink's monitor that asks for a short latency makes the server run the sink,
// and our stream, with buffers of another length than the device's, which ALSA's PulseAudio
// plugin then miscounts. Every signal plays and succeeds, the first on a fresh server too, and
// the monitor hears each whole and unbroken. Such a recorder misses up to its latency at the
// start of every stream (the sink renders that far ahead and mixes a new stream in over what it
// has handed over already; a stream played with pacat loses as much), which is allowed for.
struct RecorderLatency {
  int ms;
};

void PrintTo(const RecorderLatency& latency, std::ostream* os) {
  *os << "ms" << latency.ms;
}

class MonitorRecordedAtShortLatency : public ::testing::TestWithParam<RecorderLatency> {
 protected:
  test::PrivateAudioServer server{"short-rec", test::ServerSink::kRecordedNullSink,
                                  "44100 2 " + std::to_string(GetParam().ms)};
};

TEST_P(MonitorRecordedAtShortLatency, EverySignalSucceedsAndIsHeardWhole) {
  ASSERT_TRUE(server.Started()) << "the private audio server did not start";
  const double start_allowance = GetParam().ms / 1000.0;
  // The recorder of a fresh monitor misses the first stream: only the result counts. A signal
  // shorter than the device's buffer, written whole at once, is then reported played only once
  // the server has played it, whatever room the device reports meanwhile.
  const test::Outcome first = test::Run({LUNT_TONES, "play", "sip2", "code:1"});
  EXPECT_EQ(first.status, 0) << "the first play on a fresh server: " << first.err;
  const test::CapturedAudio capture = server.Capture();
  const PlayCase signals[] = {{"OneChunkAndATail", "sip2", {"key:1"}},
                              {"TwoTones", "lunt", {"code:1"}},
                              {"CircularCall", "dtiv", {"circular:7"}},
                              {"ThreeSignals", "lunt", {"code:1", "code:2", "ОТБ"}}};
  for (const PlayCase& c : signals) {
    EXPECT_TRUE(PlaysAndIsHeardWhole(capture, PlayCommand(c.mode, c.keys, 0.5),
                                     SentRuns(c.mode, c.keys), start_allowance))
        << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Latencies, MonitorRecordedAtShortLatency,
                         ::testing::Values(RecorderLatency{50}, RecorderLatency{20}),
                         test::NamedAsPrinted());

}  // namespace
}  // namespace lunt
