// SPDX-License-Identifier: MIT
// lunt-tones check stopped midway: by Ctrl-C, and by its sound server paused (SIGSTOP). Each time
// it ends promptly, with the results it has and the summary so far.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "check_e2e.hpp"
#include "spawned_command.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// Ctrl-C is seen within a capture block (0.1 s) and a chunk of playback (0.128 s); the rest is
// the devices' closing on a loaded machine.
constexpr Seconds kInterruptBound{1.5};
// A paused server: the capture gives up after 2.5 s without input, and the playback side's
// request on the paused server ends within its own bound of the pause (3 s); a second more for
// a loaded machine.
constexpr Seconds kPausedServerBound{4.5};
// The first signal is judged within a few seconds of the start; far longer on a loaded machine,
// and a run that has judged none by this bound has failed.
constexpr auto kFirstResultBound = 60s;

const std::vector<std::string> kEndlessRun = {LUNT_TONES, "check", "lunt",  "code:1", "key:7",
                                              "--repeat", "0",     "--gap", "0.3"};

// The results before the summary are whole lines for signals 1, 2, ... in order, and the summary
// counts them.
void ExpectResultsSoFar(const std::string& out, const std::string& stopped_by) {
  const std::vector<std::string> lines = test::TextLines(out);
  ASSERT_GE(lines.size(), 2u) << "no signal judged before the stop: " << out;
  const std::size_t judged = lines.size() - 1;
  for (std::size_t i = 0; i < judged; ++i) {
    EXPECT_EQ(lines[i].rfind(std::to_string(i + 1) + "\tlunt\t", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find("\theard right\t"), std::string::npos) << lines[i];
  }
  const std::string summary = "ЛУНТ: " + std::to_string(judged) + "/" + std::to_string(judged) +
                              " heard right, mean delay ";
  EXPECT_EQ(lines.back().rfind(summary, 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("; so far, stopped by " + stopped_by), std::string::npos)
      << lines.back();
  EXPECT_EQ(out.back(), '\n');
}

// Waits until the run has written its first result line; false when it ended first or did not
// write one within the bound.
bool FirstResultWritten(test::SpawnedCommand& check) {
  const auto until = std::chrono::steady_clock::now() + kFirstResultBound;
  while (std::chrono::steady_clock::now() < until && check.Running()) {
    if (check.OutputSoFar().find('\n') != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class CheckStopped : public test::AudioServerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AudioServerTest::SetUp());
    setenv("PULSE_SOURCE", test::kMonitor, 1);
  }
};

// The endless run, started and left to judge some signals, then stopped by `stop`.
test::StoppedCommand EndlessRunStoppedBy(const std::function<void(test::SpawnedCommand&)>& stop) {
  test::SpawnedCommand check(kEndlessRun);
  EXPECT_TRUE(check.Started());
  EXPECT_TRUE(FirstResultWritten(check)) << check.ErrorSoFar();
  return test::WaitAfter(check, [&] { stop(check); });
}

TEST_F(CheckStopped, CtrlCEndsTheRunAtOnceWithTheSummarySoFar) {
  const auto [r, took] =
      EndlessRunStoppedBy([](test::SpawnedCommand& check) { check.Signal(SIGINT); });
  EXPECT_EQ(r.status, 130);
  EXPECT_LT(took, kInterruptBound);
  EXPECT_EQ(r.err, "");
  ExpectResultsSoFar(r.out, "Ctrl-C");
}

TEST_F(CheckStopped, PausedServerEndsTheRunWithinTheBoundWithTheSummarySoFar) {
  const auto [r, took] = EndlessRunStoppedBy([this](test::SpawnedCommand&) { server.Pause(); });
  server.Resume();
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(took, kPausedServerBound);
  EXPECT_EQ(test::Lines(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind("lunt-tones: ", 0), 0u) << r.err;
  ExpectResultsSoFar(r.out, "a device failure");
}

}  // namespace
}  // namespace lunt
