// SPDX-License-Identifier: MIT
#include "key_signals.hpp"

#include <array>
#include <stdexcept>

#include "code_plans.hpp"
#include "lunt.hpp"
#include "modes.hpp"
#include "rsdt.hpp"
#include "sr34.hpp"

namespace lunt {
namespace {

using Form = KeySignal::Form;
using Rule = KeySignal::TimingRule;

constexpr Timing kDtivTiming{6400, 12800};
constexpr Timing kSr34Timing{2000, 2000};
constexpr Timing kLuntTiming{6000, 6000};
// The group tone of modes 2 and 3 fills the whole signal; its last sample falls on the silent
// second tone.
constexpr Timing kSr34GroupTiming{20000, 0};
constexpr Timing kLuntTransmitTiming{20000, 20000};
constexpr Timing kLuntGroupTiming{20000, 0};
constexpr Timing kLuntOtbBlkTiming{6000, 6000};
// The circular call opens with the second tone of the ДТИВ table.
constexpr std::int32_t kCircularOpening = 2;

constexpr KeySignal TwoTone(std::int32_t first, std::int32_t second, Rule rule, Timing own = {}) {
  return {Form::kTwoTone, first, second, rule, own, 0};
}

constexpr KeySignal Together(std::int32_t first, std::int32_t second, Timing own) {
  return {Form::kTogether, first, second, Rule::kOwn, own, 0};
}

constexpr KeySignal LuntGroup(std::int32_t k) {
  return Together(GroupTones[k], kPilotTone, kLuntGroupTiming);
}

constexpr KeySignal Sr34GroupTone(std::int32_t k) {
  return TwoTone(GroupTones[k], 0, Rule::kOwn, kSr34GroupTiming);
}

using FunctionKeys = std::array<std::optional<KeySignal>, 8>;

// The function keys of the СР-34 plans (modes 2 and 3) by Tag: the duty keys "Передача" and
// "Прием", the group keys "ДСП", "ДНЦ", "ЛОК", "РЕМ", and the pair keys "ОТБ" and "БЛК".
constexpr FunctionKeys kSr34FunctionKeys = {
    TwoTone(Sr34DutyPair[1], Sr34DutyPair[2], Rule::kShort),
    TwoTone(Sr34DutyPair[2], Sr34DutyPair[1], Rule::kShort),
    Sr34GroupTone(1),
    Sr34GroupTone(2),
    Sr34GroupTone(3),
    Sr34GroupTone(4),
    TwoTone(Sr34Freqs[2], Sr34Freqs[6], Rule::kMode),
    TwoTone(Sr34Freqs[6], Sr34Freqs[2], Rule::kMode),
};

// The function keys of ЛУНТ (mode 4) by Tag: each a fixed signal with its own timing, and no
// "Прием".
constexpr FunctionKeys kLuntFunctionKeys = {
    Together(kPilotTone, 0, kLuntTransmitTiming),
    std::nullopt,
    LuntGroup(1),
    LuntGroup(2),
    LuntGroup(3),
    LuntGroup(4),
    Together(kPilotTone, kOtbTone, kLuntOtbBlkTiming),
    Together(kBlkTone, 0, kLuntOtbBlkTiming),
};

}  // namespace

Timing ModeTiming(std::int32_t mode) {
  switch (mode) {
    case ModeDtiv:
      return kDtivTiming;
    case ModeSip2:
    case ModeSip1:
      return kSr34Timing;
    case ModeLunt:
      return kLuntTiming;
    default:
      throw std::invalid_argument("mode must be 1..4");
  }
}

Timing KeySignal::TimingIn(std::int32_t mode) const {
  switch (rule) {
    case Rule::kShort:
      return kShortTiming;
    case Rule::kOwn:
      return own;
    case Rule::kMode:
    case Rule::kKept:
      break;
  }
  return ModeTiming(mode);
}

KeySignal LuntGroupCall(std::int32_t k) {
  return LuntGroup(k);
}

std::optional<KeySignal> GridSignal(std::int32_t tag) {
  const auto tones = GridButton(tag);
  if (!tones) return std::nullopt;
  return TwoTone(tones->first_freq, tones->second_freq, Rule::kMode);
}

KeySignal CircularSignal(std::int32_t run) {
  return {Form::kCircular, DtivFreqs[kCircularOpening], 0, Rule::kKept, {}, run - 1};
}

std::vector<std::int32_t> CircularTones(std::int32_t count) {
  if (count < 0 || count > DtivFreqs.Size()) {
    throw std::invalid_argument("a circular run has 0 to 11 tones");
  }
  std::vector<std::int32_t> tones = {DtivFreqs[kCircularOpening]};
  for (std::int32_t t = 1; t <= count; ++t) tones.push_back(DtivFreqs[t]);
  return tones;
}

std::optional<KeySignal> CodeSignal(std::int32_t mode, std::int32_t k) {
  const auto plan = CodeButton(mode, k);
  if (!plan) return std::nullopt;
  return TwoTone(plan->first_freq, plan->second_freq, Rule::kMode);
}

std::optional<KeySignal> FunctionKeySignal(std::int32_t mode, std::int32_t tag) {
  if (tag < 1 || tag > 8) return std::nullopt;
  const auto index = static_cast<std::size_t>(tag - 1);
  switch (mode) {
    case ModeSip2:
    case ModeSip1:
      return kSr34FunctionKeys[index];
    case ModeLunt:
      return kLuntFunctionKeys[index];
    default:
      return std::nullopt;
  }
}

}  // namespace lunt
