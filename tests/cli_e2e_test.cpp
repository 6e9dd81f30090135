// SPDX-License-Identifier: MIT
// `lunt-tones play` through ALSA into the private audio server: what arrives there must equal
// `lunt-tones render --raw` of the same key.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "captured_audio.hpp"

namespace lunt {
namespace {

// Runs the command through the shell and collects its standard output until end of file; the
// single quotes keep the shell from splitting or expanding the key.
std::vector<std::uint8_t> RenderRaw(const std::string& mode, const std::string& key) {
  const std::string cmd =
      std::string("'") + LUNT_TONES + "' render " + mode + " '" + key + "' --raw";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 65536> buf{};
  std::size_t n = 0;
  // Only the first n bytes are fresh: a short read leaves older data in the rest of buf.
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  // pclose waits for the command and gives its wait status. ASSERT_EQ would not compile here, as
  // it returns void.
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

class PlayCommand : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(PlayCommand, ServerReceivesExactlyTheRenderedSignal) {
  const auto [mode, key] = GetParam();
  test::CapturedAudio capture;
  ASSERT_TRUE(capture.Available()) << "no capture file; run under the audio server fixture";
  const auto signal = RenderRaw(mode, key);
  // A failed render does not stop the test inside RenderRaw, so an empty signal must end it here.
  ASSERT_FALSE(signal.empty());
  // Taken before play starts, so that Since can count from there.
  const auto mark = capture.Mark();
  const std::string cmd = std::string("'") + LUNT_TONES + "' play " + mode + " '" + key + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto captured = capture.Since(mark, signal.size() + 8000, std::chrono::seconds(5));
  EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "");
}

// Test names allow no colon, so the index names each case: Key0 to Key3.
INSTANTIATE_TEST_SUITE_P(OneKeyOfEachKind, PlayCommand,
                         ::testing::Values(std::pair("lunt", "code:1"),       // two tones
                                           std::pair("lunt", "ДСП"),          // pilot + tone
                                           std::pair("sip1", "ЛОК"),          // single tone
                                           std::pair("dtiv", "circular:7")),  // circular run
                         [](const auto& info) { return "Key" + std::to_string(info.index); });

}  // namespace
}  // namespace lunt
