// SPDX-License-Identifier: MIT
#include "transmitter.hpp"

#include <stdexcept>

#include "code_plans.hpp"

namespace lunt {
namespace {

// Turns a click into sound. A handler looks up a KeySignal, Transmit sets the timing and fills the
// stream held in state_, and PlaySampleStream opens the device, plays that stream and closes the
// device. The handlers check Playing() before calling Transmit, because Transmit overwrites the
// timing and samples that a running signal is using.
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

// The range check comes first, so SetMode(0) throws even while mode_ is still its initial 0. The
// first valid call therefore returns true.
bool Transmitter::SetMode(std::int32_t mode) {
  if (mode < ModeDtiv || mode > ModeLunt) throw std::invalid_argument("mode must be 1..4");
  if (mode == mode_) return false;
  mode_ = mode;
  ApplyModeTiming();
  return true;
}

void Transmitter::ApplyModeTiming() {
  // Before the first SetMode mode_ is 0, for which ModeTiming would throw; the timing is left as
  // it is.
  if (mode_ < ModeDtiv || mode_ > ModeLunt) return;
  ApplyTiming(ModeTiming(mode_));
}

void Transmitter::ApplyShortTiming() {
  ApplyTiming(kShortTiming);
}

void Transmitter::ApplyTiming(const Timing& timing) {
  state_.SetTiming(timing.first, timing.second);
  // Comes after SetTiming so that the stream is sized for the new counts.
  state_.SizeStreamToTotal();
}

SendResult Transmitter::PlaySampleStream() {
  // Set before the open, because the pump can already run there while player_.Playing() is still
  // false. A click handled by that pump is then refused.
  busy_ = true;
  player_.OpenWaveOut(pump_);
  // The result of OpenWaveOut is not needed: a stop during the open shows in OpenStopped(), and a
  // failed open comes back from PlayStream as kNotOpen, reported as kOpenFailed.
  const PlayResult r =
      player_.OpenStopped() ? PlayResult::kStopped : player_.PlayStream(state_.SampleStream, pump_);
  player_.CloseWaveOut();
  // Clicks made while the key still looked pressed (during the wait for the last chunk and the
  // close) are waiting in the event queue: let them be refused now, as during the signal.
  if (pump_) pump_();
  busy_ = false;
  return FromPlayResult(r);
}

SendResult Transmitter::Transmit(const KeySignal& signal) {
  switch (signal.rule) {
    case KeySignal::TimingRule::kMode:
      ApplyModeTiming();
      break;
    case KeySignal::TimingRule::kShort:
      ApplyShortTiming();
      break;
    case KeySignal::TimingRule::kOwn:
      ApplyTiming(signal.own);
      break;
    case KeySignal::TimingRule::kKept:
      break;
  }
  // Single tones, tones sounding together and circular calls leave the previous pair in place.
  if (signal.IsTonePair()) {
    first_freq_ = signal.first_hz;
    second_freq_ = signal.second_hz;
  }
  Generate(state_, signal);
  return PlaySampleStream();
}

SendResult Transmitter::TransmitIfAny(const std::optional<KeySignal>& signal) {
  if (Playing()) return SendResult::kRefused;
  // Grid and circular signals are looked up without a mode, so mode 0 has to be ruled out here.
  if (mode_ == 0 || !signal) return SendResult::kNoSignal;
  return Transmit(*signal);
}

SendResult Transmitter::ButtonIVClick(std::int32_t tag) {
  return TransmitIfAny(GridSignal(tag));
}

SendResult Transmitter::ButtonLUNTClick(std::int32_t tag) {
  return TransmitIfAny(CodeSignal(mode_, tag));
}

SendResult Transmitter::FreeButton5Click() {
  return TransmitIfAny(CircularSignal(7));
}

SendResult Transmitter::FreeButton6Click() {
  return TransmitIfAny(CircularSignal(11));
}

SendResult Transmitter::FreeButton12Click(std::int32_t tag) {
  return TransmitIfAny(FunctionKeySignal(mode_, tag));
}

SendResult Transmitter::GenerateTransmitTone() {
  // Dereferencing is valid because Tag 2 is the one empty entry in mode 4.
  return TransmitFixed(*FunctionKeySignal(ModeLunt, kTransmitKey));
}

SendResult Transmitter::GenerateGroupCall(std::int32_t k) {
  if (Playing()) return SendResult::kRefused;
  // The call is looked up after the refusal check, so a bad k throws only when nothing is playing.
  return Transmit(LuntGroupCall(k));
}

SendResult Transmitter::GenerateOtbCall() {
  return TransmitFixed(*FunctionKeySignal(ModeLunt, kOtbKey));
}

SendResult Transmitter::GenerateBlkTone() {
  return TransmitFixed(*FunctionKeySignal(ModeLunt, kBlkKey));
}

SendResult Transmitter::TransmitFixed(const KeySignal& signal) {
  if (Playing()) return SendResult::kRefused;
  return Transmit(signal);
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
