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

class PlayCommand : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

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
                         ::testing::Values(std::pair("lunt", "code:1"),       // two tones
                                           std::pair("lunt", "ДСП"),          // pilot + tone
                                           std::pair("sip1", "ЛОК"),          // single tone
                                           std::pair("dtiv", "circular:7")),  // circular run
                         [](const auto& info) { return "Key" + std::to_string(info.index); });

// A sequence as a bench plays it: every signal whole and in order, silence of the gap between.
TEST(PlaySequence, ServerReceivesEverySignalInOrderWithTheGaps) {
  test::CapturedAudio capture;
  ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  const auto code1 = RenderRaw("lunt", "code:1");
  const auto otb = RenderRaw("lunt", "ОТБ");
  const auto mark = capture.Mark();
  const std::string cmd =
      std::string("'") + LUNT_TONES + "' play lunt code:1 'ОТБ' --repeat 2 --gap 0.5";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::size_t expected = 2 * (code1.size() + otb.size()) + 3 * 8000;
  const auto captured = capture.Since(mark, expected + 8000, std::chrono::seconds(10));
  constexpr double kGapBytes = 0.5 * 16000;
  // The gap is the pause between two requests plus the device's start-up, which the first
  // signal's distance from the start of the command measures in this run (more on a loaded
  // machine); allow 0.3 s more. A gap of the default second instead of --gap exceeds it.
  constexpr double kGapSlackBytes = 0.3 * 16000;
  std::size_t at = 0;
  std::size_t previous_end = 0;
  double start_up = 0;
  int n = 0;
  for (const auto* signal : {&code1, &otb, &code1, &otb}) {
    SCOPED_TRACE("signal " + std::to_string(++n));
    const std::size_t start = test::FindSignal(captured, at, *signal);
    ASSERT_NE(start, std::string::npos);
    if (n == 1) start_up = static_cast<double>(start);
    if (n > 1) {
      const double gap = static_cast<double>(start - previous_end);
      EXPECT_GE(gap, kGapBytes);
      EXPECT_LE(gap, kGapBytes + start_up + kGapSlackBytes) << "start-up " << start_up / 16000;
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
