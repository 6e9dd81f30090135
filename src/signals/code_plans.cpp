// SPDX-License-Identifier: MIT
#include "code_plans.hpp"

#include "lunt.hpp"
#include "rsdt.hpp"
#include "sr34.hpp"

namespace lunt {
namespace {

// Turns button numbers into tone numbers and those into frequencies. A pairs table holds button
// k's two tone numbers at k and k + 30, so button 5 reads 5 and 35; zero or less means absent.
template <std::size_t P, std::size_t F>
std::optional<CodeButtonPlan> Lookup(const OneBasedTable<P>& pairs, const OneBasedTable<F>& freqs,
                                     std::int32_t k) {
  const std::int32_t a = pairs[k];
  const std::int32_t c = pairs[k + 30];
  if (a <= 0 || c <= 0) return std::nullopt;
  return CodeButtonPlan{a, c, freqs[a], freqs[c]};
}

}  // namespace

std::optional<CodeButtonPlan> CodeButton(std::int32_t mode, std::int32_t k) {
  if (k < 1 || k > 30) return std::nullopt;
  switch (mode) {
    case 2:
      return Lookup(Sip2Pairs, Sr34Freqs, k);
    case 3:
      return Lookup(Sip1Pairs, Sr34Freqs, k);
    case 4:
      return Lookup(LuntPairs, LuntFreqs, k);
    default:
      return std::nullopt;
  }
}

std::optional<GridTones> GridButton(std::int32_t tag) {
  if (tag < 0 || tag > 120) return std::nullopt;
  // Tag 25 gives 25 / 11 + 1 = 3 and 25 % 11 + 1 = 4.
  return GridTones{DtivFreqs[tag / 11 + 1], DtivFreqs[tag % 11 + 1]};
}

}  // namespace lunt
