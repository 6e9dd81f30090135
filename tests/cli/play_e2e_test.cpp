// SPDX-License-Identifier: MIT
// What `lunt-tones play` options do to what reaches the private audio server: shaped signals
// against their definition computed here, a sweep's steps in their order, repeats and gaps, and
// Ctrl-C in a gap and in an endless repeat.
#include <gtest/gtest.h>

#include <thread>

#include "captured_audio.hpp"
#include "shaped_signals.hpp"
#include "spawned_command.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double kBytesPerSecond = 16000;
// The gap of the reference run that measures the pause between two signals.
constexpr Seconds kReferenceGap{0.5};
// How much longer one pause between signals may be than another on the same machine a moment
// later (up to a few tenths of a second apart under load); a gap of the default second taken for
// none exceeds it.
constexpr Seconds kPauseSpread{0.5};
// Ctrl-C ends a play within a chunk (128 ms) and the close; a second and a half leaves room for
// a loaded machine and is still far short of the gaps the tests interrupt.
constexpr Seconds kInterruptBound{1.5};

// "Передача" of mode 2, 0.2 s: 2227 Hz, then 2295 Hz from sample 800 on.
const std::vector<test::Stretch> kDutyForward = test::TwoToneStretches(2227, 2295, 1600, 800);

std::vector<std::string> Play(const std::vector<std::string>& args) {
  std::vector<std::string> words = {LUNT_TONES, "play"};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Takes the next signal after silence from `at` (bytes) and checks it against its exact values;
// `at` moves past it. Empty when it is there whole and right.
std::string NextSignal(const std::vector<std::uint8_t>& captured, std::size_t& at,
                       const test::ExactValues& exact) {
  const std::size_t start = test::EndOfSilence(captured, at);
  const std::size_t bytes = 2 * exact.size();
  if (start + bytes > captured.size()) {
    return "no whole signal after byte " + std::to_string(at) + " (captured " +
           std::to_string(captured.size()) + ")";
  }
  const test::Samples samples =
      test::FromBytes({captured.begin() + static_cast<long>(start),
                       captured.begin() + static_cast<long>(start + bytes)});
  at = start + bytes;
  const std::string wrong = test::CheckRoundedOnce(exact, samples);
  return wrong.empty() ? std::string() : "at byte " + std::to_string(start) + ": " + wrong;
}

std::string SilenceFrom(const std::vector<std::uint8_t>& captured, std::size_t at) {
  for (std::size_t b = at; b < captured.size(); ++b) {
    if (captured[b] != 0) return "sound at byte " + std::to_string(b) + " after the last signal";
  }
  return {};
}

class PlayCaptured : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  }
  // Waits until `count` signals of `exact` have arrived after `mark`, one after the other.
  bool WaitForSignals(std::uintmax_t mark, const test::ExactValues& exact, int count,
                      Seconds patience) const {
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      const auto captured = capture.Since(mark, 0, 0ms);
      std::size_t at = 0;
      int found = 0;
      while (found < count && NextSignal(captured, at, exact).empty()) ++found;
      if (found == count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Plays `args`, checks that `count` whole signals of "Передача" arrive and nothing after, and
  // gives the silences between them.
  void PlayAndMeasureSilences(const std::vector<std::string>& args, int count,
                              std::vector<Seconds>& silences) const {
    const test::ExactValues exact = test::Exact(kDutyForward);
    const auto mark = capture.Mark();
    const test::Outcome r = test::Run(Play(args));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto captured = capture.Since(mark, count * 2 * exact.size() + 8000, 5s);
    std::size_t at = 0;
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE("signal " + std::to_string(n));
      const std::size_t previous_end = at;
      ASSERT_EQ(NextSignal(captured, at, exact), "");
      const std::size_t silence = at - 2 * exact.size() - previous_end;
      if (n > 1) silences.emplace_back(static_cast<double>(silence) / kBytesPerSecond);
    }
    EXPECT_EQ(SilenceFrom(captured, at), "");
  }
  // Plays `args` until `signals` of "Передача" have arrived after `mark` and `settle` more has
  // passed, then sends SIGINT, and checks that the command ends within kInterruptBound with
  // 130 and nothing on stderr.
  void InterruptAfter(const std::vector<std::string>& args, std::uintmax_t mark, int signals,
                      Seconds settle) const {
    test::SpawnedCommand play(Play(args));
    ASSERT_TRUE(play.Started());
    ASSERT_TRUE(WaitForSignals(mark, test::Exact(kDutyForward), signals, 10s)) << play.ErrorSoFar();
    std::this_thread::sleep_for(settle);
    ASSERT_TRUE(play.Running()) << "ended before the interrupt";
    const auto sent = Clock::now();
    play.Signal(SIGINT);
    const test::Outcome r = play.Wait();
    EXPECT_LT(Seconds(Clock::now() - sent), kInterruptBound);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.err, "");
  }
  test::CapturedAudio capture;
};

TEST_F(PlayCaptured, ShapedSignalsArriveAsTheirDefinitionRoundedOnce) {
  const struct {
    const char* mode;
    const char* key;
    std::vector<test::Stretch> signal;
    test::Shape shape;
  } cases[] = {
      {"lunt", "code:1", test::TwoToneStretches(1071, 1241, 12000, 6000), {1.5, -6}},
      {"lunt", "ОТБ", test::SteadyStretches({3100, 1139}, 12000), {-2.5, 0}},
      {"sip2", "key:1", kDutyForward, {0, -20.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.key);
    const test::ExactValues exact = test::Exact(c.signal, c.shape);
    const auto mark = capture.Mark();
    const test::Outcome r =
        test::Run(Play({c.mode, c.key, "--detune", std::to_string(c.shape.detune_percent),
                        "--level", std::to_string(c.shape.level_db)}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto captured = capture.Since(mark, 2 * exact.size() + 8000, 5s);
    std::size_t at = 0;
    EXPECT_EQ(NextSignal(captured, at, exact), "");
    EXPECT_EQ(SilenceFrom(captured, at), "");
  }
}

TEST_F(PlayCaptured, SweepStepsAreHeardAndNamedInTheirOrder) {
  const auto mark = capture.Mark();
  const test::Outcome r =
      test::Run(Play({"sip2", "key:1", "--sweep-detune", "1:-1:1", "--gap", "0.2"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> steps = {1, 0, -1};
  EXPECT_EQ(test::NamedSteps(r.err), steps) << r.err;
  const auto captured = capture.Since(mark, 3 * 3200 + 2 * 3200 + 8000, 5s);
  std::size_t at = 0;
  for (const double step : steps) {
    SCOPED_TRACE("step " + std::to_string(step));
    EXPECT_EQ(NextSignal(captured, at, test::Exact(kDutyForward, {step, 0})), "");
  }
  EXPECT_EQ(SilenceFrom(captured, at), "");
}

// Without a gap, the next signal follows as soon as the player has been given back the last
// one's final chunk: the silence between them is that pause. With a gap, the silence is the gap and
// such a pause; the reference run with a half-second gap measures the pause in the same run, on
// the machine as loaded as it is then.
TEST_F(PlayCaptured, RepeatWithoutGapPlaysEachSignalRightAfterTheLast) {
  std::vector<Seconds> reference;
  ASSERT_NO_FATAL_FAILURE(PlayAndMeasureSilences(
      {"sip2", "key:1", "--repeat", "2", "--gap", std::to_string(kReferenceGap.count())}, 2,
      reference));
  const Seconds pause = reference.front() - kReferenceGap;
  std::vector<Seconds> silences;
  ASSERT_NO_FATAL_FAILURE(
      PlayAndMeasureSilences({"sip2", "key:1", "--repeat", "3", "--gap", "0"}, 3, silences));
  for (const Seconds silence : silences) {
    EXPECT_LE(silence, pause + kPauseSpread)
        << "the reference's pause was " << pause.count() << " s";
  }
}

TEST_F(PlayCaptured, InterruptInAGapEndsAtOnceAndPlaysNothingMore) {
  const test::ExactValues exact = test::Exact(kDutyForward);
  const auto mark = capture.Mark();
  // 0.3 s: well inside the 5 s gap.
  ASSERT_NO_FATAL_FAILURE(
      InterruptAfter({"sip2", "key:1", "--repeat", "2", "--gap", "5"}, mark, 1, 0.3s));
  const auto captured = capture.Since(mark, capture.Mark() - mark + 8000, 2s);
  std::size_t at = 0;
  EXPECT_EQ(NextSignal(captured, at, exact), "");
  EXPECT_EQ(SilenceFrom(captured, at), "") << "the second signal was started";
}

TEST_F(PlayCaptured, EndlessRepeatPlaysUntilInterrupted) {
  InterruptAfter({"sip2", "key:1", "--repeat", "0", "--gap", "0.1"}, capture.Mark(), 4, 0s);
}

}  // namespace
}  // namespace lunt
