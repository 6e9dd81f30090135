// SPDX-License-Identifier: MIT
#pragma once
// What the tests of lunt-tones check share: running it against a private audio server's source
// and reading what it writes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "audio_server_test.hpp"
#include "shell_command.hpp"

namespace lunt::test {

// The private server's sink monitor hears exactly what is played; its pipe source hears it through
// the impaired channel.
inline constexpr const char* kMonitor = "pipesink.monitor";
inline constexpr const char* kImpairedSource = "pipesource";

// lunt-tones check ARGS, listening on `source` through ALSA's default capture device.
inline Outcome Check(const std::vector<std::string>& args, const std::string& source) {
  std::vector<std::string> words = {LUNT_TONES, "check"};
  words.insert(words.end(), args.begin(), args.end());
  return RunShell("PULSE_SOURCE=" + ShellQuote(source) + " " + CommandLine(words));
}

inline std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_FALSE(lines.back().is_discarded()) << line;
  }
  return lines;
}

inline std::vector<std::string> TextLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every key of the mode, as `list` names them.
inline std::vector<std::string> KeysOf(const std::string& mode) {
  const Outcome r = Run({LUNT_TONES, "list", mode, "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> keys;
  for (const auto& k : nlohmann::json::parse(r.out)) keys.push_back(k["key"]);
  return keys;
}

// The level a tone is sent at, in dBFS: one tone alone is 0.75 of full scale, two together
// 0.375 each (the synthesis' definition), times the --level.
inline double SentDbfs(std::size_t tones_together, double level_db = 0) {
  return 20 * std::log10(tones_together > 1 ? 0.375 : 0.75) + level_db;
}

}  // namespace lunt::test
