// SPDX-License-Identifier: MIT
// lunt-tones check on every key of every plan through a private server's monitor: all heard
// right. Long (some eight minutes of signals in all), so a program of its own; one test per plan,
// each with its own server, so that CTest can run the plans side by side.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "check_e2e.hpp"
#include "test_names.hpp"

namespace lunt {
namespace {

// A plan's number of keys, counted from the plans: the codes of its table and its function
// keys ("Прием" is not a key of lunt); DTIV's 11 x 10 grid and its two circular calls. A long
// plan is checked in parts (part of parts, in the listed order), so that no test runs much
// longer than the others.
struct Plan {
  std::string mode;
  std::size_t keys;
  std::size_t part = 1;
  std::size_t parts = 1;
};

std::ostream& operator<<(std::ostream& out, const Plan& plan) {
  out << plan.mode;
  if (plan.parts > 1) out << ' ' << plan.part << " of " << plan.parts;
  return out;
}

// The keys of `plan`'s part, in the listed order.
std::vector<std::string> PartOf(const std::vector<std::string>& keys, const Plan& plan) {
  const std::size_t begin = keys.size() * (plan.part - 1) / plan.parts;
  const std::size_t end = keys.size() * plan.part / plan.parts;
  return {keys.begin() + static_cast<std::ptrdiff_t>(begin),
          keys.begin() + static_cast<std::ptrdiff_t>(end)};
}

class CheckAllKeys : public testing::TestWithParam<Plan> {};

TEST_P(CheckAllKeys, EveryKeyOfThePlanIsHeardRightThroughTheMonitor) {
  if (std::getenv("LUNT_SKIP_LONG_TESTS") != nullptr) GTEST_SKIP() << "LUNT_SKIP_LONG_TESTS is set";
  const Plan& plan = GetParam();
  test::PrivateAudioServer server("keys-" + plan.mode + "-" + std::to_string(plan.part));
  ASSERT_TRUE(server.Started()) << "the private audio server did not start";
  const std::vector<std::string> listed = test::KeysOf(plan.mode);
  ASSERT_EQ(listed.size(), plan.keys) << "list leaves a key out of the run, or adds one";
  const std::vector<std::string> keys = PartOf(listed, plan);
  std::vector<std::string> args = {plan.mode};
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

INSTANTIATE_TEST_SUITE_P(Plans, CheckAllKeys,
                         testing::Values(Plan{"lunt", 28 + 7}, Plan{"sip2", 28 + 8},
                                         Plan{"sip1", 28 + 8}, Plan{"dtiv", 110 + 2, 1, 3},
                                         Plan{"dtiv", 110 + 2, 2, 3}, Plan{"dtiv", 110 + 2, 3, 3}),
                         test::NamedAsPrinted());

}  // namespace
}  // namespace lunt
