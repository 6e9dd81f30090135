// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "key_signals.hpp"
#include "keys.hpp"
#include "modes.hpp"
#include "sound.hpp"
#include "tone_synthesis.hpp"

namespace lunt {

enum class SendResult {
  kPlayed,        // the signal was played whole
  kRefused,       // another signal was playing; nothing changed
  kNoSignal,      // the key sends nothing in this mode (or does not exist); nothing changed
  kOpenFailed,    // the signal was computed but the device could not be opened
  kDeviceFailed,  // the device stopped during playback
  kStopped,       // stopped on request (RequestStop) before its end
};

// Turns clicks into signals: the current mode with its tone durations, the frequencies found
// from a key's Tag, the generators and the player. Every sound key is refused while a signal
// plays; the mode change is not.
class Transmitter {
 public:
  explicit Transmitter(WaveOutDevice& device);

  // Runs between the chunks of a playing signal (the window's event processing).
  void SetMessagePump(WavePlayer::MessagePump pump) { pump_ = std::move(pump); }
  // From the message pump: stop the playing signal after the current chunk.
  void RequestStop() { player_.RequestStop(); }

  // Switches to mode 1..4 and applies its timing; false (and nothing changes) when already in
  // it. Throws std::invalid_argument for any other mode.
  bool SetMode(std::int32_t mode);
  std::int32_t Mode() const { return mode_; }

  // The mode's timing (none before the first mode), the short timing of the duty keys.
  void ApplyModeTiming();
  void ApplyShortTiming();

  // The click handlers, by the Tag of the clicked key.
  SendResult ButtonIVClick(std::int32_t tag);      // DTIV grid: 11*(n-1) + (m-1)
  SendResult ButtonLUNTClick(std::int32_t tag);    // code buttons 1..30
  SendResult FreeButton5Click();                   // "Циркуляр  2 / 7"
  SendResult FreeButton6Click();                   // "Циркуляр  2 / 11"
  SendResult FreeButton12Click(std::int32_t tag);  // function keys 1..8

  // The fixed signals of mode 4: fill the stream and play it (refused while a signal plays).
  SendResult GenerateTransmitTone();
  SendResult GenerateGroupCall(std::int32_t k);
  SendResult GenerateOtbCall();
  SendResult GenerateBlkTone();

  // True from the start of a request until its device is closed and the events that came in
  // meanwhile have been refused: every entry point that plays is refused while it is true.
  bool Playing() const { return busy_ || player_.Playing(); }
  std::int32_t FirstFreq() const { return first_freq_; }
  std::int32_t SecondFreq() const { return second_freq_; }
  const SignalState& State() const { return state_; }
  SignalState& State() { return state_; }
  const WavePlayer& Player() const { return player_; }

 private:
  void ApplyTiming(const Timing& timing);
  // Applies the signal's timing rule, keeps a tone pair as FirstFreq and SecondFreq, fills the
  // stream and plays it.
  SendResult Transmit(const KeySignal& signal);
  // The same for a key of the current mode: refused while a signal plays, nothing without one.
  SendResult TransmitIfAny(const std::optional<KeySignal>& signal);
  SendResult TransmitFixed(const KeySignal& signal);
  SendResult PlaySampleStream();

  SignalState state_;
  WavePlayer player_;
  WavePlayer::MessagePump pump_;
  std::int32_t mode_ = 0;
  bool busy_ = false;
  std::int32_t first_freq_ = 0;
  std::int32_t second_freq_ = 0;
};

// Sends the key through the same handler a click on it runs.
SendResult Send(Transmitter& transmitter, const Key& key);

}  // namespace lunt
