// SPDX-License-Identifier: MIT
#include "transmitter.hpp"

#include <stdexcept>

#include "code_plans.hpp"
#include "lunt.hpp"
#include "sr34.hpp"

namespace lunt {
namespace {

SendResult FromPlayResult(PlayResult r) {
  switch (r) {
    case PlayResult::kPlayed:
      return SendResult::kPlayed;
    case PlayResult::kNotOpen:
      return SendResult::kOpenFailed;
    case PlayResult::kDeviceFailed:
      return SendResult::kDeviceFailed;
    case PlayResult::kBusy:
      return SendResult::kRefused;
    case PlayResult::kStopped:
      return SendResult::kStopped;
  }
  return SendResult::kDeviceFailed;
}

}  // namespace

Transmitter::Transmitter(WaveOutDevice& device) : player_(device) {
  player_.InitWaveFormat();
}

bool Transmitter::SetMode(std::int32_t mode) {
  if (mode < ModeDtiv || mode > ModeLunt) throw std::invalid_argument("mode must be 1..4");
  if (mode == mode_) return false;
  mode_ = mode;
  ApplyModeTiming();
  return true;
}

void Transmitter::ApplyModeTiming() {
  switch (mode_) {
    case ModeDtiv:
      state_.SetTiming(6400, 12800);
      break;
    case ModeSip2:
    case ModeSip1:
      state_.SetTiming(2000, 2000);
      break;
    case ModeLunt:
      state_.SetTiming(6000, 6000);
      break;
    default:
      return;
  }
  state_.SizeStreamToTotal();
}

void Transmitter::ApplyShortTiming() {
  state_.SetTiming(800, 800);
  state_.SizeStreamToTotal();
}

SendResult Transmitter::PlaySampleStream() {
  busy_ = true;
  player_.OpenWaveOut();
  const PlayResult r = player_.PlayStream(state_.SampleStream, pump_);
  player_.CloseWaveOut();
  // Clicks made while the key still looked pressed (during the wait for the last chunk and the
  // close) are waiting in the event queue: let them be refused now, as during the signal.
  if (pump_) pump_();
  busy_ = false;
  return FromPlayResult(r);
}

SendResult Transmitter::SendTwoTone(std::int32_t first, std::int32_t second) {
  first_freq_ = first;
  second_freq_ = second;
  GenerateTwoTone(state_, first_freq_, second_freq_);
  return PlaySampleStream();
}

SendResult Transmitter::ButtonIVClick(std::int32_t tag) {
  if (Playing()) return SendResult::kRefused;
  if (mode_ == 0) return SendResult::kNoSignal;
  const auto tones = GridButton(tag);
  if (!tones) return SendResult::kNoSignal;
  ApplyModeTiming();
  return SendTwoTone(tones->first_freq, tones->second_freq);
}

SendResult Transmitter::ButtonLUNTClick(std::int32_t tag) {
  if (Playing()) return SendResult::kRefused;
  if (mode_ == 0) return SendResult::kNoSignal;
  const auto plan = CodeButton(mode_, tag);
  if (!plan) return SendResult::kNoSignal;
  ApplyModeTiming();
  return SendTwoTone(plan->first_freq, plan->second_freq);
}

SendResult Transmitter::FreeButton5Click() {
  if (Playing()) return SendResult::kRefused;
  if (mode_ == 0) return SendResult::kNoSignal;
  GenerateCircular(state_, 6);
  return PlaySampleStream();
}

SendResult Transmitter::FreeButton6Click() {
  if (Playing()) return SendResult::kRefused;
  if (mode_ == 0) return SendResult::kNoSignal;
  GenerateCircular(state_, 10);
  return PlaySampleStream();
}

SendResult Transmitter::FreeButton12Click(std::int32_t tag) {
  if (Playing()) return SendResult::kRefused;
  if (tag < 1 || tag > 8) return SendResult::kNoSignal;
  if (mode_ == ModeSip2 || mode_ == ModeSip1) {
    switch (tag) {
      case 1:
        return PlayDutyForward();
      case 2:
        return PlayDutyReverse();
      case 7:
        return PlayOtbPair();
      case 8:
        return PlayBlkPair();
      default:
        return PlayGroupTone(tag - 2);
    }
  }
  if (mode_ == ModeLunt) {
    switch (tag) {
      case 1:
        return GenerateTransmitTone();
      case 2:
        return SendResult::kNoSignal;  // "Прием" has no signal in this plan
      case 7:
        return GenerateOtbCall();
      case 8:
        return GenerateBlkTone();
      default:
        return GenerateGroupCall(tag - 2);
    }
  }
  return SendResult::kNoSignal;
}

SendResult Transmitter::PlayDutyForward() {
  ApplyShortTiming();
  return SendTwoTone(Sr34DutyPair[1], Sr34DutyPair[2]);
}

SendResult Transmitter::PlayDutyReverse() {
  ApplyShortTiming();
  return SendTwoTone(Sr34DutyPair[2], Sr34DutyPair[1]);
}

SendResult Transmitter::PlayGroupTone(std::int32_t k) {
  state_.SetTiming(20000, 0);
  state_.SizeStreamToTotal();
  // The group tone alone: FirstFreq and SecondFreq keep the last two-tone signal's values.
  GenerateTwoTone(state_, GroupTones[k], 0);
  return PlaySampleStream();
}

SendResult Transmitter::PlayOtbPair() {
  ApplyModeTiming();
  return SendTwoTone(Sr34Freqs[2], Sr34Freqs[6]);
}

SendResult Transmitter::PlayBlkPair() {
  ApplyModeTiming();
  return SendTwoTone(Sr34Freqs[6], Sr34Freqs[2]);
}

SendResult Transmitter::GenerateTransmitTone() {
  if (Playing()) return SendResult::kRefused;
  FillTransmitTone(state_);
  return PlaySampleStream();
}

SendResult Transmitter::GenerateGroupCall(std::int32_t k) {
  if (Playing()) return SendResult::kRefused;
  FillGroupCall(state_, k);
  return PlaySampleStream();
}

SendResult Transmitter::GenerateOtbCall() {
  if (Playing()) return SendResult::kRefused;
  FillOtbCall(state_);
  return PlaySampleStream();
}

SendResult Transmitter::GenerateBlkTone() {
  if (Playing()) return SendResult::kRefused;
  FillBlkTone(state_);
  return PlaySampleStream();
}

SendResult Send(Transmitter& transmitter, const Key& key) {
  switch (key.kind) {
    case Key::Kind::kCode:
      return transmitter.ButtonLUNTClick(key.a);
    case Key::Kind::kGrid:
      return transmitter.ButtonIVClick(GridTag(key.a, key.b));
    case Key::Kind::kCircular:
      return key.a == 7 ? transmitter.FreeButton5Click() : transmitter.FreeButton6Click();
    case Key::Kind::kFunction:
      return transmitter.FreeButton12Click(key.a);
  }
  return SendResult::kNoSignal;
}

}  // namespace lunt
