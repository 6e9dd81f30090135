// SPDX-License-Identifier: MIT
// lunt-tones check on every key of every plan through a private server's monitor: all heard
// right. Long (some eight minutes of signals), so a test of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "check_e2e.hpp"

namespace lunt {
namespace {

TEST(CheckAllKeys, EveryKeyOfEveryPlanIsHeardRightThroughTheMonitor) {
  if (std::getenv("LUNT_SKIP_LONG_TESTS") != nullptr) GTEST_SKIP() << "LUNT_SKIP_LONG_TESTS is set";
  test::PrivateAudioServer server(test::CurrentTestName());
  ASSERT_TRUE(server.Started()) << "the private audio server did not start";
  // Each plan's number of keys, counted from the plans: the codes of its table and its function
  // keys ("Прием" is not a key of lunt); DTIV's 11 x 10 grid and its two circular calls.
  struct Plan {
    std::string mode;
    std::size_t keys;
  };
  for (const auto& [mode, key_count] :
       {Plan{"lunt", 28 + 7}, Plan{"sip2", 28 + 8}, Plan{"sip1", 28 + 8}, Plan{"dtiv", 110 + 2}}) {
    SCOPED_TRACE(mode);
    const std::vector<std::string> keys = test::KeysOf(mode);
    ASSERT_EQ(keys.size(), key_count) << "list leaves a key out of the run, or adds one";
    std::vector<std::string> args = {mode};
    args.insert(args.end(), keys.begin(), keys.end());
    args.insert(args.end(), {"--gap", "0.3", "--json"});
    const test::Outcome r = test::Check(args, test::kMonitor);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<nlohmann::json> lines = test::JsonLines(r.out);
    ASSERT_EQ(lines.size(), keys.size() + 1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(lines[i]["key"], keys[i]);
      EXPECT_EQ(lines[i]["result"], "right") << lines[i].dump();
      EXPECT_FALSE(lines[i]["delay_ms"].is_null()) << lines[i].dump();
    }
    EXPECT_EQ(lines.back()["summary"]["right"], keys.size());
  }
}

}  // namespace
}  // namespace lunt
