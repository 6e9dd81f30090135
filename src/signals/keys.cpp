// SPDX-License-Identifier: MIT
#include "keys.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

#include "caption_match.hpp"
#include "code_plans.hpp"
#include "key_signals.hpp"
#include "quoted.hpp"

namespace lunt {
namespace {

using std::to_string;

// Translates between keys and text in both directions. KeysOfMode walks the plan of a mode and
// gathers each key's name, caption, hint, description and tone segments, all derived from its
// KeySignal. ParseKey and ParseMode read typed text back, and ParseKey falls back on the captions
// from KeysOfMode when no prefix or function caption fits. No state is kept between calls, and
// text that cannot be read throws std::invalid_argument with a message saying what is accepted.
constexpr std::array<const char*, 8> kFunctionCaptions = {"Передача", "Прием", "ДСП", "ДНЦ",
                                                          "ЛОК",      "РЕМ",   "ОТБ", "БЛК"};

std::string Joined(std::int32_t x, const char* joiner, std::int32_t y) {
  return to_string(x) + joiner + to_string(y);
}

std::string Hz(std::int32_t f) {
  return to_string(f) + " Hz";
}

// The tones that sound together, named from the lowest.
std::pair<std::int32_t, std::int32_t> LowestFirst(const KeySignal& signal) {
  // std::minmax returns references into the signal; the declared return type copies the values, so
  // the result does not depend on the signal's lifetime.
  return std::minmax(signal.first_hz, signal.second_hz);
}

// What the signal is, in words, over its timing in the mode.
std::string SendsText(const KeySignal& signal, std::int32_t mode) {
  const Timing timing = signal.TimingIn(mode);
  const std::string total = to_string(timing.Total()) + " samples";
  switch (signal.form) {
    case KeySignal::Form::kTwoTone:
      // The group keys of modes 2 and 3 end here, with a total of 20000 + 0 samples.
      if (signal.second_hz == 0) return Hz(signal.first_hz) + " alone; " + total;
      return Hz(signal.first_hz) + " then " + Hz(signal.second_hz) + "; " + total + ", switch at " +
             to_string(timing.first);
    case KeySignal::Form::kCircular: {
      const std::vector<std::int32_t> tones = CircularTones(signal.count);
      std::string text = Hz(tones.front()) + " for " + to_string(timing.first) + ", then ";
      for (auto t = tones.begin() + 1; t != tones.end(); ++t) {
        text += (t == tones.begin() + 1 ? "" : ", ") + to_string(*t);
      }
      // Total() covers just one following tone, so the length is worked out from the count. In
      // mode 1 circular:7 has count 6: 6400 + 6 * 12800 = 83200 samples.
      const std::int32_t samples = timing.first + signal.count * timing.second;
      return text + " Hz for " + to_string(timing.second) + " each; " + to_string(samples) +
             " samples";
    }
    case KeySignal::Form::kTogether: {
      if (signal.second_hz == 0) return Hz(signal.first_hz) + " alone; " + total;
      const auto [low, high] = LowestFirst(signal);
      return Hz(low) + " and " + Hz(high) + " together; " + total;
    }
  }
  return {};
}

// The same in sending order: a two-tone signal's first tone sounds for samples 1 .. first-1
// (one index runs across the change), the second from `first` on; a tone of 0 Hz is silence.
std::vector<ToneSegment> SegmentsOf(const KeySignal& signal, std::int32_t mode) {
  const Timing timing = signal.TimingIn(mode);
  const auto tone = [](std::int32_t f) {
    // Silence is an empty list of tones, so a reader of the segments never meets a 0 Hz tone.
    return f == 0 ? std::vector<std::int32_t>{} : std::vector{f};
  };
  switch (signal.form) {
    case KeySignal::Form::kTwoTone:
      // The sample taken from the first segment is given to the second, which keeps the sum equal
      // to the total: timing 6400/12800 gives 6399 + 12801 = 19200. A group key with 20000/0 gives
      // 19999 samples of tone and 1 of silence.
      return {{tone(signal.first_hz), timing.first - 1},
              {tone(signal.second_hz), timing.Total() - timing.first + 1}};
    case KeySignal::Form::kCircular: {
      const std::vector<std::int32_t> tones = CircularTones(signal.count);
      // Each tone of a circular call starts again from index 1, so the counts are used whole,
      // without the shift of one that two-tone signals have.
      std::vector<ToneSegment> segments = {{{tones.front()}, timing.first}};
      for (auto t = tones.begin() + 1; t != tones.end(); ++t) {
        segments.push_back({{*t}, timing.second});
      }
      return segments;
    }
    case KeySignal::Form::kTogether:
      return {{signal.second_hz == 0 ? std::vector{signal.first_hz}
                                     : std::vector{signal.first_hz, signal.second_hz},
               timing.Total()}};
  }
  return {};
}

// The frequencies a key's hint names: two tones one after the other joined by "/" (a function
// key names them in the reverse of the sending order), two together by " + ", from the lowest.
std::string HintOf(const KeySignal& signal, bool reversed) {
  // A circular call has too many tones for a hint and gets none. A signal with one tone shows just
  // that number.
  if (signal.second_hz == 0 || signal.form == KeySignal::Form::kCircular) {
    return signal.form == KeySignal::Form::kCircular ? "" : to_string(signal.first_hz);
  }
  if (signal.form == KeySignal::Form::kTogether) {
    const auto [low, high] = LowestFirst(signal);
    return Joined(low, " + ", high);
  }
  return reversed ? Joined(signal.second_hz, "/", signal.first_hz)
                  : Joined(signal.first_hz, "/", signal.second_hz);
}

bool HasFunctionKey(std::int32_t mode, std::int32_t tag) {
  return FunctionKeySignal(mode, tag).has_value();
}

// Decimal digits only (no sign, no spaces); leading zeros are allowed everywhere ("04", "code:07").
std::optional<std::int32_t> Number(std::string_view text) {
  // std::from_chars would accept a leading minus, so the first character is checked before it
  // runs.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing characters, as in "7x", and ec catches numbers too large for 32
  // bits.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Unreadable text and a number out of range get the same message; both bounds are allowed values.
std::int32_t NumberIn(std::string_view text, std::int32_t lo, std::int32_t hi,
                      const std::string& what) {
  const auto n = Number(text);
  if (!n || *n < lo || *n > hi) {
    throw std::invalid_argument(what + " must be a number from " + to_string(lo) + " to " +
                                to_string(hi) + ", not " + Quoted(text));
  }
  return *n;
}

std::string ModeDescription(std::int32_t mode) {
  return "mode " + to_string(mode) + " (" + ModeCaption(mode) + ")";
}

// A key of the mode by its caption as the window draws it, spaces and case aside.
Key KeyByCaption(std::string_view text, std::int32_t mode) {
  const std::string typed = CaptionKey(text);
  std::vector<KeyListing> matches;
  // The list is a temporary that lives until the loop ends and is then dropped, so its entries can
  // be moved out.
  for (KeyListing& k : KeysOfMode(mode)) {
    // Text that reduces to nothing is kept from matching, so it ends as an unknown key.
    if (!typed.empty() && CaptionKey(k.caption) == typed) matches.push_back(std::move(k));
  }
  if (matches.size() == 1) return matches.front().key;
  if (matches.empty()) {
    throw std::invalid_argument(
        "unknown key " + Quoted(text) + " in " + ModeDescription(mode) +
        ": use code:K, grid:N-M, circular:7, circular:11, key:T or a key's caption as the window "
        "shows it (\"3 - 8\", \"2 - 1\", Передача, Прием, ДСП, ДНЦ, ЛОК, РЕМ, ОТБ, БЛК)");
  }
  // Different buttons of a plan may carry the same pair of tone numbers and so the same caption.
  // The names are listed because they, unlike the caption, identify one key.
  std::string names;
  for (const KeyListing& k : matches) names += (names.empty() ? "" : ", ") + k.name;
  throw std::invalid_argument("the caption " + Quoted(text) + " names several keys in " +
                              ModeDescription(mode) + ": " + names);
}

}  // namespace

std::string ModeCaption(std::int32_t mode) {
  switch (mode) {
    case ModeDtiv:
      return "ДТИВ";
    case ModeSip2:
      return "СР-34 СИП-2";
    case ModeSip1:
      return "СР-34 СИП-1";
    case ModeLunt:
      return "ЛУНТ";
    default:
      return {};
  }
}

std::string FunctionKeyCaption(std::int32_t tag) {
  // The range check runs before the index is formed; any other Tag gives an empty caption instead
  // of a read outside the array.
  return tag >= 1 && tag <= 8 ? kFunctionCaptions[static_cast<std::size_t>(tag - 1)] : "";
}

std::string FunctionKeyHint(std::int32_t mode, std::int32_t tag) {
  const auto signal = FunctionKeySignal(mode, tag);
  return signal ? HintOf(*signal, true) : "";
}

std::string CircularCaption(std::int32_t run) {
  return "Циркуляр  2 / " + to_string(run);
}

std::string CodeButtonCaption(std::int32_t mode, std::int32_t k) {
  const auto plan = CodeButton(mode, k);
  return plan ? Joined(plan->first_number, " - ", plan->second_number) : "";
}

std::string CodeButtonHint(std::int32_t mode, std::int32_t k) {
  const auto signal = CodeSignal(mode, k);
  return signal ? HintOf(*signal, false) : "";
}

std::string GridCaption(std::int32_t column, std::int32_t row) {
  return Joined(column, " - ", row);
}

std::string GridHint(std::int32_t column, std::int32_t row) {
  // Column and row must both be 1..11. value() throws for a Tag outside 0..120, but row 12 of
  // column 1 would give Tag 11, which belongs to column 2, row 1.
  return HintOf(GridSignal(GridTag(column, row)).value(), false);
}

// These are the forms ParseKey reads, so a listed name can be typed back in the same mode. Change
// the two together.
std::string KeyName(const Key& key) {
  switch (key.kind) {
    case Key::Kind::kCode:
      return "code:" + to_string(key.a);
    case Key::Kind::kGrid:
      return "grid:" + Joined(key.a, "-", key.b);
    case Key::Kind::kCircular:
      return "circular:" + to_string(key.a);
    case Key::Kind::kFunction:
      return "key:" + to_string(key.a);
  }
  return {};
}

std::vector<KeyListing> KeysOfMode(std::int32_t mode) {
  std::vector<KeyListing> keys;
  // The description and segments are built for the listed mode, since a signal under the mode's
  // timing has different lengths in different modes.
  const auto add = [&](Key key, std::string caption, std::string hint, const KeySignal& signal) {
    keys.push_back({key, KeyName(key), std::move(caption), std::move(hint), SendsText(signal, mode),
                    SegmentsOf(signal, mode)});
  };
  if (mode == ModeDtiv) {
    for (std::int32_t n = 1; n <= 11; ++n) {
      for (std::int32_t m = 1; m <= 11; ++m) {
        // GridSignal returns a signal for the diagonal as well, so it has to be skipped here. That
        // leaves 121 - 11 = 110 grid buttons, and 112 keys with the two circular calls.
        if (n == m) continue;
        add({Key::Kind::kGrid, n, m}, GridCaption(n, m), GridHint(n, m),
            GridSignal(GridTag(n, m)).value());
      }
    }
    for (const std::int32_t run : {7, 11}) {
      add({Key::Kind::kCircular, run}, CircularCaption(run), "", CircularSignal(run));
    }
    return keys;
  }
  // Mode 1 has returned above; a number that is no mode gives an empty list, not an exception.
  if (mode < ModeSip2 || mode > ModeLunt) return keys;
  for (std::int32_t k = 1; k <= 30; ++k) {
    const auto signal = CodeSignal(mode, k);
    if (!signal) continue;
    add({Key::Kind::kCode, k}, CodeButtonCaption(mode, k), CodeButtonHint(mode, k), *signal);
  }
  for (std::int32_t tag = 1; tag <= 8; ++tag) {
    const auto signal = FunctionKeySignal(mode, tag);
    // In mode 4 this skips Tag 2, which leaves seven function keys.
    if (!signal) continue;
    add({Key::Kind::kFunction, tag}, FunctionKeyCaption(tag), FunctionKeyHint(mode, tag), *signal);
  }
  return keys;
}

// Adds up to the full signal length, because the segments cover it without gap or overlap, silence
// included.
std::int32_t KeyListing::Samples() const {
  std::int32_t total = 0;
  for (const ToneSegment& s : segments) total += s.samples;
  return total;
}

std::string ModeName(std::int32_t mode) {
  static constexpr std::array<const char*, 4> kNames = {"dtiv", "sip2", "sip1", "lunt"};
  if (mode < ModeDtiv || mode > ModeLunt) throw std::invalid_argument("mode must be 1..4");
  return kNames[static_cast<std::size_t>(mode - 1)];
}

std::int32_t ParseMode(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kNames = {"dtiv", "sip2", "sip1", "lunt"};
  const std::string typed = CaptionKey(text);
  for (std::int32_t mode = ModeDtiv; mode <= ModeLunt; ++mode) {
    const std::string caption = CaptionKey(ModeCaption(mode));
    // Has to match what CaptionKey makes of the start of the two captions, in lower case and with
    // one space. Otherwise the prefix would not be found and the short forms СИП-2 and СИП-1 would
    // no longer be accepted.
    constexpr std::string_view kPrefix = "ср-34 ";
    const std::string without_prefix =
        caption.rfind(kPrefix, 0) == 0 ? caption.substr(kPrefix.size()) : caption;
    if (typed == kNames[static_cast<std::size_t>(mode - 1)] || typed == caption ||
        typed == without_prefix) {
      return mode;
    }
  }
  // Works on the text as typed, not on its CaptionKey form: "04" is mode 4, while " 4" is refused.
  const auto number = Number(text);
  if (number && *number >= ModeDtiv && *number <= ModeLunt) return *number;
  throw std::invalid_argument("unknown mode " + Quoted(text) +
                              ": use 1..4, dtiv, sip2, sip1, lunt or the window's caption "
                              "(ДТИВ, СИП-2, СИП-1, ЛУНТ)");
}

Key ParseKey(std::string_view text, std::int32_t mode) {
  const auto colon = text.find(':');
  // Without a colon both parts are empty, no kind matches and the whole text is tried as a
  // caption. An unknown kind such as "foo:3" takes the same path. Kinds are compared exactly, so
  // they must be in lower case.
  const std::string_view kind = colon == std::string_view::npos ? "" : text.substr(0, colon);
  const std::string_view arg = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  const bool dtiv = mode == ModeDtiv;
  if (kind == "code") {
    if (dtiv)
      throw std::invalid_argument("code buttons exist in modes 2 to 4, not in " +
                                  ModeDescription(mode));
    const std::int32_t k = NumberIn(arg, 1, 30, "a code button");
    // NumberIn has already ensured 1..30, so with a mode of 2 to 4 an empty result can only mean a
    // button absent from the plan.
    if (!CodeButton(mode, k)) {
      throw std::invalid_argument(
          "code button " + to_string(k) + " does not exist in " + ModeDescription(mode) +
          (mode == ModeLunt ? " (27 and 28 are absent)" : " (29 and 30 are absent)"));
    }
    return {Key::Kind::kCode, k};
  }
  if (kind == "grid") {
    if (!dtiv) throw std::invalid_argument("the grid exists in mode 1 (ДТИВ) only");
    // Splits at the first dash: "3-8" gives column 3 and row 8, while "3-8-1" leaves "8-1" for the
    // row, which NumberIn rejects.
    const auto dash = arg.find('-');
    if (dash == std::string_view::npos) {
      throw std::invalid_argument("a grid button is grid:N-M, column and row 1..11");
    }
    const std::int32_t n = NumberIn(arg.substr(0, dash), 1, 11, "a grid column");
    const std::int32_t m = NumberIn(arg.substr(dash + 1), 1, 11, "a grid row");
    // Refused here because the lookup by Tag would find tones for the diagonal too, and the key
    // would be played.
    if (n == m) {
      throw std::invalid_argument("grid:" + Joined(n, "-", m) +
                                  " is on the empty diagonal: column and row must differ");
    }
    return {Key::Kind::kGrid, n, m};
  }
  if (kind == "circular") {
    if (!dtiv) throw std::invalid_argument("circular calls exist in mode 1 (ДТИВ) only");
    const auto run = Number(arg);
    if (!run || (*run != 7 && *run != 11)) {
      throw std::invalid_argument("a circular call is circular:7 or circular:11");
    }
    return {Key::Kind::kCircular, *run};
  }
  std::int32_t tag = 0;
  if (kind == "key") {
    tag = NumberIn(arg, 1, 8, "a function key Tag");
  } else {
    // All eight captions are tried whatever the mode, so Прием typed in mode 4 is recognised and
    // reported as sending nothing, not as an unknown key.
    for (std::int32_t t = 1; t <= 8; ++t) {
      if (CaptionKey(text) == CaptionKey(FunctionKeyCaption(t))) tag = t;
    }
    if (tag == 0) return KeyByCaption(text, mode);
  }
  // Covers both ways of naming a function key. In mode 1 every Tag fails here, as that mode has no
  // function keys.
  if (!HasFunctionKey(mode, tag)) {
    throw std::invalid_argument("the key " + FunctionKeyCaption(tag) + " (key:" + to_string(tag) +
                                ") sends nothing in " + ModeDescription(mode));
  }
  return {Key::Kind::kFunction, tag};
}

}  // namespace lunt
