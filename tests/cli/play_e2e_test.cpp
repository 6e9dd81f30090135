// SPDX-License-Identifier: MIT
// What `lunt-tones play` options do to what reaches the private audio server: shaped signals
// against their definition computed here, a sweep's steps in their order, repeats and gaps, and
// Ctrl-C in a gap and in an endless repeat.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "captured_audio.hpp"
#include "shaped_signals.hpp"
#include "spawned_command.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kBytesPerSecond = 16000;
// Without a gap, the silence between two signals is the pause between two requests and the
// device's start-up: a few tenths of a second, more on a loaded machine; a gap of the default
// second taken instead would be more than this.
constexpr std::size_t kNoGapBoundBytes = 7 * kBytesPerSecond / 10;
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

std::vector<double> NamedSteps(const std::string& err) {
  std::vector<double> steps;
  const std::regex step("detune ([-+][0-9]+\\.[0-9]+) %");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), step); it != std::sregex_iterator();
       ++it) {
    steps.push_back(std::stod((*it)[1]));
  }
  return steps;
}

TEST_F(PlayCaptured, SweepStepsAreHeardAndNamedInTheirOrder) {
  const auto mark = capture.Mark();
  const test::Outcome r =
      test::Run(Play({"sip2", "key:1", "--sweep-detune", "1:-1:1", "--gap", "0.2"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> steps = {1, 0, -1};
  EXPECT_EQ(NamedSteps(r.err), steps) << r.err;
  const auto captured = capture.Since(mark, 3 * 3200 + 2 * 3200 + 8000, 5s);
  std::size_t at = 0;
  for (const double step : steps) {
    SCOPED_TRACE("step " + std::to_string(step));
    EXPECT_EQ(NextSignal(captured, at, test::Exact(kDutyForward, {step, 0})), "");
  }
  EXPECT_EQ(SilenceFrom(captured, at), "");
}

TEST_F(PlayCaptured, RepeatWithoutGapPlaysEachSignalRightAfterTheLast) {
  const test::ExactValues exact = test::Exact(kDutyForward);
  const auto mark = capture.Mark();
  const test::Outcome r = test::Run(Play({"sip2", "key:1", "--repeat", "3", "--gap", "0"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto captured = capture.Since(mark, 3 * 3200 + 8000, 5s);
  std::size_t at = 0;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("signal " + std::to_string(n));
    const std::size_t previous_end = at;
    ASSERT_EQ(NextSignal(captured, at, exact), "");
    if (n > 1) {
      EXPECT_LE(at - 3200 - previous_end, kNoGapBoundBytes);
    }
  }
  EXPECT_EQ(SilenceFrom(captured, at), "");
}

TEST_F(PlayCaptured, InterruptInAGapEndsAtOnceAndPlaysNothingMore) {
  const test::ExactValues exact = test::Exact(kDutyForward);
  const auto mark = capture.Mark();
  test::SpawnedCommand play(Play({"sip2", "key:1", "--repeat", "2", "--gap", "5"}));
  ASSERT_TRUE(play.Started());
  ASSERT_TRUE(WaitForSignals(mark, exact, 1, 5s)) << play.ErrorSoFar();
  std::this_thread::sleep_for(300ms);  // well inside the 5 s gap
  const auto sent = Clock::now();
  play.Signal(SIGINT);
  const test::Outcome r = play.Wait();
  EXPECT_LT(Seconds(Clock::now() - sent), kInterruptBound);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, "");
  const auto captured = capture.Since(mark, capture.Mark() - mark + 8000, 2s);
  std::size_t at = 0;
  EXPECT_EQ(NextSignal(captured, at, exact), "");
  EXPECT_EQ(SilenceFrom(captured, at), "") << "the second signal was started";
}

TEST_F(PlayCaptured, EndlessRepeatPlaysUntilInterrupted) {
  const test::ExactValues exact = test::Exact(kDutyForward);
  const auto mark = capture.Mark();
  test::SpawnedCommand play(Play({"sip2", "key:1", "--repeat", "0", "--gap", "0.1"}));
  ASSERT_TRUE(play.Started());
  EXPECT_TRUE(WaitForSignals(mark, exact, 4, 10s)) << play.ErrorSoFar();
  EXPECT_TRUE(play.Running());
  const auto sent = Clock::now();
  play.Signal(SIGINT);
  const test::Outcome r = play.Wait();
  EXPECT_LT(Seconds(Clock::now() - sent), kInterruptBound);
  EXPECT_EQ(r.status, 130) << r.err;
}

}  // namespace
}  // namespace lunt
