// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modes.hpp"

namespace lunt {

// A key of the window that sends a signal, named independently of any window.
struct Key {
  enum class Kind { kCode, kGrid, kCircular, kFunction };
  Kind kind;
  std::int32_t a = 0;  // code number, grid column, run (7 or 11), or function Tag
  std::int32_t b = 0;  // grid row

  bool operator==(const Key&) const = default;
};

// The texts the window shows.
std::string ModeCaption(std::int32_t mode);
std::string FunctionKeyCaption(std::int32_t tag);  // Tag 1..8
std::string FunctionKeyHint(std::int32_t mode, std::int32_t tag);
std::string CircularCaption(std::int32_t run);                     // 7 or 11
std::string CodeButtonCaption(std::int32_t mode, std::int32_t k);  // empty when absent
std::string CodeButtonHint(std::int32_t mode, std::int32_t k);
std::string GridCaption(std::int32_t column, std::int32_t row);
std::string GridHint(std::int32_t column, std::int32_t row);

// "code:K", "grid:N-M", "circular:7", "key:T" and the keys' captions.
std::string KeyName(const Key& key);

// A stretch of a signal: the frequencies sounding together (none: silence) and its length.
struct ToneSegment {
  std::vector<std::int32_t> hz;
  std::int32_t samples = 0;
  bool operator==(const ToneSegment&) const = default;
};

struct KeyListing {
  Key key;
  std::string name;
  std::string caption;
  std::string hint;
  std::string sends;                  // what the signal is, in words
  std::vector<ToneSegment> segments;  // the same, in sending order
  std::int32_t Samples() const;       // of all segments
};

// A mode's name as lunt-tones takes and writes it: "dtiv", "sip2", "sip1", "lunt".
std::string ModeName(std::int32_t mode);

// Every key of the mode that sends a signal, in the order the window shows them.
std::vector<KeyListing> KeysOfMode(std::int32_t mode);

// Parses a mode ("1".."4", "dtiv", "sip2", "sip1", "lunt"); throws std::invalid_argument with a
// message that says what is allowed.
std::int32_t ParseMode(std::string_view text);
// Parses a key and checks that the mode has it; throws std::invalid_argument with a message that
// names what is wrong and what is allowed.
Key ParseKey(std::string_view text, std::int32_t mode);

}  // namespace lunt
