// SPDX-License-Identifier: MIT
// The receive side through real parts: a private PulseAudio server plays keys with
// lunt-tones play while lunt-tones decode listens on the monitor of the same sink through ALSA.
// The server is also paused and killed under a listening decoder.
#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

#include "private_audio_server.hpp"
#include "shell_command.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// A listening decoder gives up when the server has delivered nothing for 2.5 s; a second more
// for a loaded machine.
constexpr Seconds kListenFailureBound{3.5};

std::string CurrentTestName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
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

class DecodeLive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started()) << "the private audio server did not start";
  }
  test::PrivateAudioServer server{CurrentTestName()};
};

TEST_F(DecodeLive, KeysPlayedOnTheSinkAreReportedOnceEachInOrder) {
  auto listening = Listen("--seconds 17");
  std::this_thread::sleep_for(1s);  // the capture is running before the first key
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

TEST_F(DecodeLive, ServerPausedOrKilledWhileListeningEndsWithOneLine) {
  for (const auto fault : {&test::PrivateAudioServer::Pause, &test::PrivateAudioServer::Kill}) {
    auto listening = Listen("");
    std::this_thread::sleep_for(1s);
    const test::Outcome played = test::Run({LUNT_TONES, "play", "lunt", "code:2"});
    ASSERT_EQ(played.status, 0) << played.err;
    std::this_thread::sleep_for(0.5s);
    const auto fault_at = Clock::now();
    (server.*fault)();
    const test::Outcome r = listening.get();
    const Seconds after_fault = Clock::now() - fault_at;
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

// --mode on the live path, each call's line while the capture goes on, and Ctrl-C ending the
// listening with 130: the sip1 code is not looked for, the sip2 one is written before the
// interrupt, and nothing after it is lost.
TEST_F(DecodeLive, ModeLimitsTheKeysEachLineComesAsItEndsAndCtrlCEndsWith130) {
  const std::string lunt_tones = test::ShellQuote(LUNT_TONES);
  const test::Outcome r = test::RunShell(
      "out=$(mktemp); PULSE_SOURCE=pipesink.monitor " + lunt_tones +
      " decode --device --mode sip2 > \"$out\" & listener=$!; sleep 1; " + lunt_tones +
      " play sip1 code:28 || exit 9; " + lunt_tones + " play sip2 code:7 || exit 9; "
      // The call's line is there within 2 s of the call's end, while decode still listens.
      "for i in $(seq 20); do [ -s \"$out\" ] && break; sleep 0.1; done; "
      "kill -0 $listener && echo listening; cat \"$out\"; "
      "kill -INT $listener; wait $listener; echo \"status $?\"; rm -f \"$out\"");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream out(r.out);
  std::string listening, call, status;
  std::getline(out, listening);
  std::getline(out, call);
  std::getline(out, status);
  EXPECT_EQ(listening, "listening") << r.out;
  const auto fields = Fields(call);
  ASSERT_EQ(fields.size(), 4u) << r.out;
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 1, fields.end()),
            (std::vector<std::string>{"sip2", "code:7", "16 - 17"}))
      << r.out;
  EXPECT_EQ(status, "status 130") << r.out;
}

}  // namespace
}  // namespace lunt
