// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lunt {

// The two timing counts a signal runs under, in samples at 8000 per second: the first tone's
// and the second's (or, for a circular call, the opening tone's and each following tone's).
struct Timing {
  std::int32_t first = 0;
  std::int32_t second = 0;
  constexpr std::int32_t Total() const { return first + second; }
  bool operator==(const Timing&) const = default;
};

// The timing of each mode (1..4), which a switch to the mode and its grid and code buttons set;
// and the short timing of the duty keys of modes 2 and 3.
Timing ModeTiming(std::int32_t mode);
inline constexpr Timing kShortTiming{800, 800};

// How a key's signal is made, as its plan describes it: the form of the signal, its tones in
// sending order and the timing it runs under. Everything that makes, lists or recognises a
// signal reads it from here.
struct KeySignal {
  enum class Form : std::uint8_t {
    // first_hz for samples 1 .. first-1, then second_hz (0: silence) up to the total, over one
    // index from 1.
    kTwoTone,
    // the opening tone for `first`, then each further tone for `second`, each from index 1.
    kCircular,
    // first_hz and second_hz sounding together (second_hz 0: first_hz alone) over the total.
    kTogether,
  };
  enum class TimingRule : std::uint8_t {
    kMode,   // the mode's timing
    kShort,  // kShortTiming
    kOwn,    // `own`
    kKept,   // whatever timing the mode last set (a circular call: the timing of mode 1)
  };

  Form form = Form::kTwoTone;
  std::int32_t first_hz = 0;
  std::int32_t second_hz = 0;
  TimingRule rule = TimingRule::kMode;
  Timing own{};
  std::int32_t count = 0;  // kCircular: the tones after the opening one

  // A signal of two tones one after the other: the one its handler keeps as FirstFreq and
  // SecondFreq.
  bool IsTonePair() const { return form == Form::kTwoTone && second_hz != 0; }
  // The timing it runs under in the mode.
  Timing TimingIn(std::int32_t mode) const;
  bool operator==(const KeySignal&) const = default;
};

// The Tags of the function keys that have a signal of their own name: "Передача", "Прием",
// "ОТБ" and "БЛК" (3 to 6 are the group keys, group call Tag - 2).
inline constexpr std::int32_t kTransmitKey = 1;
inline constexpr std::int32_t kReceiveKey = 2;
inline constexpr std::int32_t kOtbKey = 7;
inline constexpr std::int32_t kBlkKey = 8;

// The plans' keys. Grid button by Tag (11*(n-1) + (m-1), 0..120), the circular call of `run`
// tones in all (7 or 11), code button k (1..30) of mode 2..4, function key by Tag (1..8) of any
// mode; empty where the plan has no such key.
std::optional<KeySignal> GridSignal(std::int32_t tag);
KeySignal CircularSignal(std::int32_t run);
std::optional<KeySignal> CodeSignal(std::int32_t mode, std::int32_t k);
std::optional<KeySignal> FunctionKeySignal(std::int32_t mode, std::int32_t tag);
// The group call k (1..4) of mode 4; throws std::out_of_range for any other k.
KeySignal LuntGroupCall(std::int32_t k);

// The tones of a circular call in sending order, the opening one first.
std::vector<std::int32_t> CircularTones(std::int32_t count);

}  // namespace lunt
