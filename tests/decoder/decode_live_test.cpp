// SPDX-License-Identifier: MIT
// The receive side through real parts: a private PulseAudio server plays keys with
// lunt-tones play while lunt-tones decode listens on the monitor of the same sink through ALSA.
// The server is also paused and killed under a listening decoder.
#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

#include "audio_server_test.hpp"
#include "shell_command.hpp"
#include "spawned_command.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// A listening decoder gives up when the server has delivered nothing for 2.5 s; a second more
// for a loaded machine.
constexpr Seconds kListenFailureBound{3.5};
// A call's line is out once the silence after it has closed the call and the capture has
// delivered it (blocks of 100 ms): well within this on a loaded machine.
constexpr Seconds kLineBound{2.5};
// How long a listener may take to start and have its capture stream running on the server: a
// loaded machine takes seconds to start a process; one that has not started in this long is
// not going to.
constexpr Seconds kCaptureStartBound{20};
// The keys played one after another while a decoder listens: 13.1 s of sound and gaps. Each play
// is a process of its own that starts, opens the device and drains it (0.1 s each on a quiet
// machine, seconds each on a loaded one): the listening lasts long enough for that, as it counts
// the input it has taken, not the time the plays take to begin.
constexpr int kPlaysListenSeconds = 25;
// Silence the listener hears before the first key, as a receiver's output is quiet before a call.
constexpr auto kLeadSilence = 0.5s;

// Waits until the server has a recording stream running (not corked) for a listener, and then
// kLeadSilence, so that the keys played next are heard from their start.
::testing::AssertionResult CaptureRunning() {
  const auto from = Clock::now();
  while (Clock::now() - from < kCaptureStartBound) {
    const test::Outcome r = test::RunShell("pactl list source-outputs");
    if (r.status == 0 && r.out.find("Corked: no") != std::string::npos) {
      std::this_thread::sleep_for(kLeadSilence);
      return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(50ms);
  }
  return ::testing::AssertionFailure() << "no capture stream is running on the server";
}

// decode on the sink's monitor, as a technician points it at a receiver's output.
std::future<test::Outcome> Listen(const std::string& options) {
  return std::async(std::launch::async, [options] {
    return test::RunShell("PULSE_SOURCE=pipesink.monitor " + test::ShellQuote(LUNT_TONES) +
                          " decode --device " + options);
  });
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
    fields.push_back(line.substr(from, tab - from));
  }
  fields.push_back(line.substr(from));
  return fields;
}

std::vector<std::vector<std::string>> Calls(const std::string& out) {
  std::vector<std::vector<std::string>> calls;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) calls.push_back(Fields(line));
  return calls;
}

class DecodeLive : public test::AudioServerTest {};

TEST_F(DecodeLive, KeysPlayedOnTheSinkAreReportedOnceEachInOrder) {
  auto listening = Listen("--seconds " + std::to_string(kPlaysListenSeconds));
  ASSERT_TRUE(CaptureRunning());
  const std::vector<std::vector<std::string>> plays = {
      {"lunt", "code:1", "key:3", "key:7"},
      {"sip2", "key:1", "code:7"},
      {"sip1", "code:28"},
      {"dtiv", "grid:2-1", "grid:11-10"},
  };
  for (const auto& play : plays) {
    std::vector<std::string> words = {LUNT_TONES, "play"};
    words.insert(words.end(), play.begin(), play.end());
    words.insert(words.end(), {"--gap", "0.4"});
    const test::Outcome r = test::Run(words);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const test::Outcome r = listening.get();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::vector<std::string>> expected = {
      {"lunt", "code:1", "3 - 8"},   {"lunt", "key:3", "ДСП"},
      {"lunt", "key:7", "ОТБ"},      {"sip2,sip1", "key:1", "Передача"},
      {"sip2", "code:7", "16 - 17"}, {"sip1", "code:28", "14 - 2"},
      {"dtiv", "grid:2-1", "2 - 1"}, {"dtiv", "grid:11-10", "11 - 10"},
  };
  const auto calls = Calls(r.out);
  ASSERT_EQ(calls.size(), expected.size()) << r.out;
  double previous = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    ASSERT_EQ(calls[i].size(), 4u) << r.out;
    EXPECT_EQ(std::vector<std::string>(calls[i].begin() + 1, calls[i].end()), expected[i]) << r.out;
    const double start = std::stod(calls[i][0]);
    EXPECT_GT(start, previous) << r.out;
    previous = start;
  }
}

// Starts a listening decoder on the sink's monitor, without a shell between, so that Ctrl-C
// reaches it.
std::unique_ptr<test::SpawnedCommand> StartListening(const std::vector<std::string>& options) {
  setenv("PULSE_SOURCE", "pipesink.monitor", 1);
  std::vector<std::string> words = {LUNT_TONES, "decode", "--device"};
  words.insert(words.end(), options.begin(), options.end());
  return std::make_unique<test::SpawnedCommand>(words);
}

void PlayKey(const std::string& mode, const std::string& key) {
  const test::Outcome r = test::Run({LUNT_TONES, "play", mode, key});
  ASSERT_EQ(r.status, 0) << r.err;
}

// Waits for the listener's output to reach `lines` lines; how long it took.
Seconds WaitForLines(test::SpawnedCommand& listener, int lines) {
  const auto from = Clock::now();
  while (test::Lines(listener.OutputSoFar()) < lines && listener.Running() &&
         Clock::now() - from < 3 * kLineBound) {
    std::this_thread::sleep_for(20ms);
  }
  return Clock::now() - from;
}

// Listening for one plan: each of its calls is written as soon as it has ended, while the
// decoder goes on listening; a call of another plan is not; Ctrl-C ends it with 130.
TEST_F(DecodeLive, ModeLimitsTheListeningAndEachLineComesAsItsCallEnds) {
  auto listener = StartListening({"--mode", "sip1", "--seconds", "30"});
  ASSERT_TRUE(listener->Started());
  ASSERT_TRUE(CaptureRunning());
  PlayKey("sip2", "key:1");  // sent alike by sip2 and sip1
  EXPECT_LT(WaitForLines(*listener, 1), kLineBound) << listener->ErrorSoFar();
  PlayKey("lunt", "code:1");  // not sip1's
  PlayKey("sip1", "code:28");
  EXPECT_LT(WaitForLines(*listener, 2), kLineBound) << listener->ErrorSoFar();
  EXPECT_TRUE(listener->Running());
  const auto [r, took] = test::WaitAfter(*listener, [&] { listener->Signal(SIGINT); });
  EXPECT_LT(took, 1s);
  EXPECT_EQ(r.status, 130) << r.err;
  const auto calls = Calls(r.out);
  ASSERT_EQ(calls.size(), 2u) << r.out;
  EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 1, calls[0].end()),
            (std::vector<std::string>{"sip1", "key:1", "Передача"}));
  EXPECT_EQ(std::vector<std::string>(calls[1].begin() + 1, calls[1].end()),
            (std::vector<std::string>{"sip1", "code:28", "14 - 2"}));
}

// A listener whose output fails stops at the first call it cannot write, not at the end of
// its time.
TEST_F(DecodeLive, OutputThatFailsEndsTheListeningAtTheFirstCall) {
  for (const char* redirect : {">/dev/full", ">&-"}) {
    SCOPED_TRACE(redirect);
    auto listening = Listen(std::string("--seconds 30 ") + redirect);
    ASSERT_TRUE(CaptureRunning());
    PlayKey("lunt", "code:2");
    const auto played = Clock::now();
    const test::Outcome r = listening.get();
    EXPECT_LT(Seconds(Clock::now() - played), kLineBound);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
  }
}

TEST_F(DecodeLive, ServerPausedOrKilledWhileListeningEndsWithOneLine) {
  for (const auto fault : {&test::PrivateAudioServer::Pause, &test::PrivateAudioServer::Kill}) {
    auto listener = StartListening({});
    ASSERT_TRUE(listener->Started());
    ASSERT_TRUE(CaptureRunning());
    PlayKey("lunt", "code:2");
    std::this_thread::sleep_for(0.5s);
    const auto [r, after_fault] = test::WaitAfter(*listener, [&] { (server.*fault)(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("lunt-tones: audio device 'default'", 0), 0u) << r.err;
    EXPECT_LT(after_fault, kListenFailureBound);
    // What was heard before the fault is still reported.
    EXPECT_EQ(r.out.substr(r.out.find('\t') + 1), "lunt\tcode:2\t3 - 20\n") << r.out;
    server.Resume();
    ASSERT_TRUE(server.Start());
  }
}

TEST_F(DecodeLive, MissingCaptureSourceIsReportedAsMissing) {
  const test::Outcome r =
      test::RunShell("PULSE_SOURCE=lunt_no_such_source " + test::ShellQuote(LUNT_TONES) +
                     " decode --device --seconds 5");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "lunt-tones: cannot set up audio device 'default': the sound server has no such sink "
            "or source\n");
}

}  // namespace
}  // namespace lunt
