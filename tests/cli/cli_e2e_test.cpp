// SPDX-License-Identifier: MIT
// `lunt-tones play` through ALSA into the private audio server: what arrives there must equal
// `lunt-tones render --raw` of the same key.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "captured_audio.hpp"
#include "test_names.hpp"

namespace lunt {
namespace {

std::vector<std::uint8_t> RenderRaw(const std::string& mode, const std::string& key) {
  const std::string cmd =
      std::string("'") + LUNT_TONES + "' render " + mode + " '" + key + "' --raw";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 65536> buf{};
  std::size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

struct KeyOfAKind {
  const char* mode;
  const char* key;  // as a user types it: a key's name or its caption
};

void PrintTo(const KeyOfAKind& k, std::ostream* os) {
  *os << k.mode << " " << k.key;
}

class PlayCommand : public ::testing::TestWithParam<KeyOfAKind> {};

TEST_P(PlayCommand, ServerReceivesExactlyTheRenderedSignal) {
  const auto [mode, key] = GetParam();
  test::CapturedAudio capture;
  ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  const auto signal = RenderRaw(mode, key);
  ASSERT_FALSE(signal.empty());
  const auto mark = capture.Mark();
  const std::string cmd = std::string("'") + LUNT_TONES + "' play " + mode + " '" + key + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto captured = capture.Since(mark, signal.size() + 8000, std::chrono::seconds(5));
  EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "");
}

INSTANTIATE_TEST_SUITE_P(OneKeyOfEachKind, PlayCommand,
                         ::testing::Values(KeyOfAKind{"lunt", "code:1"},       // two tones
                                           KeyOfAKind{"lunt", "ДСП"},          // pilot + tone
                                           KeyOfAKind{"sip1", "ЛОК"},          // single tone
                                           KeyOfAKind{"dtiv", "circular:7"}),  // circular run
                         test::NamedAsPrinted());

// A sequence as a bench plays it: every signal whole and in order, silence of the gap between.
TEST(PlaySequence, ServerReceivesEverySignalInOrderWithTheGaps) {
  test::CapturedAudio capture;
  ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  const auto code1 = RenderRaw("lunt", "code:1");
  const auto otb = RenderRaw("lunt", "ОТБ");
  const auto mark = capture.Mark();
  const std::string cmd =
      std::string("'") + LUNT_TONES + "' play lunt code:1 'ОТБ' --repeat 2 --gap 0.25";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  constexpr double kBytesPerSecond = 16000;
  constexpr double kGapBytes = 0.25 * kBytesPerSecond;
  const std::size_t expected = 2 * (code1.size() + otb.size()) + 3 * 8000;
  const auto captured = capture.Since(mark, expected + 8000, std::chrono::seconds(10));
  // Between two signals the device is closed and opened again, which adds to the gap (0.13 s on
  // an idle machine, 0.4 s at a load of 55 on 15 cores); a gap of the default second, --gap not
  // honoured, is longer than a second whatever the load, so that is the bound.
  constexpr double kDefaultGapBytes = 1.0 * kBytesPerSecond;
  std::size_t at = 0;
  std::size_t previous_end = 0;
  int n = 0;
  for (const auto* signal : {&code1, &otb, &code1, &otb}) {
    SCOPED_TRACE("signal " + std::to_string(++n));
    const std::size_t start = test::FindSignal(captured, at, *signal);
    ASSERT_NE(start, std::string::npos);
    if (n > 1) {
      const double gap = static_cast<double>(start - previous_end);
      EXPECT_GE(gap, kGapBytes);
      EXPECT_LT(gap, kDefaultGapBytes) << "a gap of " << gap / kBytesPerSecond << " s";
    }
    previous_end = at = start + signal->size();
  }
  for (std::size_t b = at; b < captured.size(); ++b) ASSERT_EQ(captured[b], 0) << "after the last";
}

// Ctrl-C during a long signal ends the command at once, and the device plays the next one.
TEST(PlaySequence, InterruptStopsPromptlyAndTheDeviceStaysUsable) {
  test::CapturedAudio capture;
  ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  char* const argv[] = {const_cast<char*>(LUNT_TONES),
                        const_cast<char*>("play"),
                        const_cast<char*>("dtiv"),
                        const_cast<char*>("circular:11"),
                        const_cast<char*>("--repeat"),
                        const_cast<char*>("0"),
                        nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, LUNT_TONES, nullptr, nullptr, argv, environ), 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto sent = std::chrono::steady_clock::now();
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
  EXPECT_LT(took.count(), 1.0);  // a chunk and the close, not the 16.8 s signal
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const auto signal = RenderRaw("lunt", "code:1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto mark = capture.Mark();
  ASSERT_EQ(std::system((std::string("'") + LUNT_TONES + "' play lunt code:1").c_str()), 0);
  const auto captured = capture.Since(mark, signal.size() + 8000, std::chrono::seconds(5));
  EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "");
}

}  // namespace
}  // namespace lunt
