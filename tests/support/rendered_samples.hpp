// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_signals.hpp"
#include "shell_command.hpp"

// The samples lunt-tones renders for a key, as a user gets them: `lunt-tones render ARGS --raw`.
// The test target defines LUNT_TONES.
namespace lunt::test {

inline Samples RenderedSamples(const std::vector<std::string>& args) {
  std::vector<std::string> words = {LUNT_TONES, "render"};
  words.insert(words.end(), args.begin(), args.end());
  words.push_back("--raw");
  const Outcome r = Run(words);
  EXPECT_EQ(r.status, 0) << r.err;
  return FromBytes({r.out.begin(), r.out.end()});
}

}  // namespace lunt::test
