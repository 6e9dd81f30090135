// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "lunt.hpp"
#include "rsdt.hpp"
#include "sr34.hpp"

namespace lunt {
namespace {

using Hz = std::pair<int, int>;
// Marks a button that the plan leaves without a code. ExpectPlan then wants 0 for both of its tone
// numbers.
constexpr Hz kAbsent{0, 0};

// The frequencies each code button sends, written out per button as the signalling plans list
// them, independently of the stored tone-number halves.
constexpr std::array<Hz, 30> kLuntButtons{{
    {1071, 1241}, {1071, 1649}, {1071, 1683}, {1207, 1241}, {1207, 1479}, {1207, 1649},
    {1207, 1683}, {1241, 1071}, {1241, 1207}, {1241, 1479}, {1241, 1649}, {1241, 1683},
    {1479, 1207}, {1479, 1241}, {1479, 1649}, {1479, 1683}, {1649, 1071}, {1649, 1207},
    {1649, 1241}, {1649, 1479}, {1649, 1683}, {1683, 1071}, {1683, 1207}, {1683, 1241},
    {1683, 1479}, {1683, 1649}, kAbsent,      kAbsent,      {1071, 1207}, {1207, 1071},
}};
// Same as kLuntButtons for buttons 1 to 26. Here 27 and 28 send 1071 with 1479 in both orders and
// 29 and 30 are absent, while there 27 and 28 are absent and 29 and 30 carry 1071 with 1207.
constexpr std::array<Hz, 30> kSip1Buttons{{
    {1071, 1241}, {1071, 1649}, {1071, 1683}, {1207, 1241}, {1207, 1479}, {1207, 1649},
    {1207, 1683}, {1241, 1071}, {1241, 1207}, {1241, 1479}, {1241, 1649}, {1241, 1683},
    {1479, 1207}, {1479, 1241}, {1479, 1649}, {1479, 1683}, {1649, 1071}, {1649, 1207},
    {1649, 1241}, {1649, 1479}, {1649, 1683}, {1683, 1071}, {1683, 1207}, {1683, 1241},
    {1683, 1479}, {1683, 1649}, {1071, 1479}, {1479, 1071}, kAbsent,      kAbsent,
}};
// The position in the array is the button number, so the rows must not be sorted: the first tones
// run 1547, 1581, 1411, 1309.
constexpr std::array<Hz, 30> kSip2Buttons{{
    {1547, 1071}, {1547, 1207}, {1547, 1241}, {1547, 1309}, {1547, 1411}, {1547, 1479},
    {1547, 1581}, {1547, 1649}, {1547, 1683}, {1581, 1071}, {1581, 1207}, {1581, 1241},
    {1581, 1309}, {1581, 1411}, {1581, 1479}, {1581, 1547}, {1581, 1649}, {1581, 1683},
    {1411, 1071}, {1411, 1207}, {1411, 1241}, {1411, 1479}, {1411, 1649}, {1411, 1683},
    {1309, 1207}, {1309, 1479}, {1309, 1547}, {1309, 1683}, kAbsent,      kAbsent,
}};

// A pair table holds the first tone number of button k at k and the second at k + 30, both counted
// from 1. These numbers index the frequency table, whose length differs between plans, hence the
// two size parameters.
template <std::size_t P, std::size_t F>
void ExpectPlan(const OneBasedTable<P>& pairs, const OneBasedTable<F>& freqs,
                const std::array<Hz, 30>& expected) {
  for (int k = 1; k <= 30; ++k) {
    SCOPED_TRACE("code button " + std::to_string(k));
    const int a = pairs[k];
    const int c = pairs[k + 30];
    // Absent buttons are settled before the lookup below, because tone number 0 lies outside a
    // one-based table.
    if (expected[k - 1] == kAbsent) {
      EXPECT_EQ(a, 0);
      EXPECT_EQ(c, 0);
      continue;
    }
    // ASSERT rather than EXPECT: a zero here would make the lookup throw. It leaves this helper at
    // once, so the plan's later buttons go unchecked, but the calling test continues with the next
    // plan.
    ASSERT_GT(a, 0);
    ASSERT_GT(c, 0);
    EXPECT_EQ(Hz(freqs[a], freqs[c]), expected[k - 1]);
  }
}

TEST(SignallingTables, CodeButtonsOfEveryPlanSendTheirListedPair) {
  ExpectPlan(LuntPairs, LuntFreqs, kLuntButtons);
  ExpectPlan(Sip1Pairs, Sr34Freqs, kSip1Buttons);
  ExpectPlan(Sip2Pairs, Sr34Freqs, kSip2Buttons);
}

TEST(SignallingTables, SparseFrequencyTablesHoldTonesOnlyAtTheirNumbers) {
  const std::array<int, 21> lunt{0, 0, 1071, 0,    0, 0, 1207, 1241, 0,    0,   0,
                                 0, 0, 0,    1479, 0, 0, 0,    0,    1649, 1683};
  for (int n = 1; n <= 21; ++n) EXPECT_EQ(LuntFreqs[n], lunt[n - 1]) << n;
  // Every mode-4 tone is also an SR-34 tone, one number lower.
  for (int n = 2; n <= 21; ++n) {
    // Gaps are skipped because the SR-34 table may hold a tone of its own there. For example 1071
    // is number 3 here and number 2 in Sr34Freqs.
    if (LuntFreqs[n] != 0) {
      EXPECT_EQ(Sr34Freqs[n - 1], LuntFreqs[n]) << n;
    }
  }
}

TEST(SignallingTables, SmallTables) {
  // The order is the tone numbering, not ascending pitch: 890 follows 2000.
  const std::array<int, 11> dtiv{316, 430, 585, 795, 1080, 1470, 2000, 890, 1215, 1360, 1620};
  for (int n = 1; n <= 11; ++n) EXPECT_EQ(DtivFreqs[n], dtiv[n - 1]);
  EXPECT_EQ(GroupTones[1], 1400);
  EXPECT_EQ(GroupTones[2], 700);
  EXPECT_EQ(GroupTones[3], 1000);
  EXPECT_EQ(GroupTones[4], 2100);
  EXPECT_EQ(Sr34DutyPair[1], 2227);
  EXPECT_EQ(Sr34DutyPair[2], 2295);
}

TEST(SignallingTables, IndexOutsideTheTableThrows) {
  EXPECT_THROW((void)DtivFreqs[0], std::out_of_range);
  EXPECT_THROW((void)DtivFreqs[12], std::out_of_range);
  EXPECT_THROW((void)LuntPairs[61], std::out_of_range);
  EXPECT_NO_THROW((void)LuntPairs[60]);
}

}  // namespace
}  // namespace lunt
