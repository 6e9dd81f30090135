// SPDX-License-Identifier: MIT
#include "keys.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

#include "code_plans.hpp"
#include "caption_match.hpp"
#include "lunt.hpp"
#include "quoted.hpp"
#include "rsdt.hpp"
#include "sr34.hpp"
#include "tone_synthesis.hpp"

namespace lunt {
namespace {

using std::to_string;

constexpr std::array<const char*, 8> kFunctionCaptions = {"Передача", "Прием", "ДСП", "ДНЦ",
                                                          "ЛОК",      "РЕМ",   "ОТБ", "БЛК"};

std::string Joined(std::int32_t x, const char* joiner, std::int32_t y) {
  return to_string(x) + joiner + to_string(y);
}

std::string TwoToneText(std::int32_t f1, std::int32_t f2, std::int32_t total, std::int32_t first) {
  return to_string(f1) + " Hz then " + to_string(f2) + " Hz; " + to_string(total) +
         " samples, switch at " + to_string(first);
}

std::string FunctionKeySends(std::int32_t mode, std::int32_t tag) {
  if (mode == ModeLunt) {
    switch (tag) {
      case 1:
        return "3100 Hz alone; 40000 samples";
      case 7:
        return "1139 Hz and 3100 Hz together; 12000 samples";
      case 8:
        return "1343 Hz alone; 12000 samples";
      default:
        return to_string(GroupTones[tag - 2]) + " Hz and 3100 Hz together; 20000 samples";
    }
  }
  switch (tag) {
    case 1:
      return TwoToneText(Sr34DutyPair[1], Sr34DutyPair[2], 1600, 800);
    case 2:
      return TwoToneText(Sr34DutyPair[2], Sr34DutyPair[1], 1600, 800);
    case 7:
      return TwoToneText(Sr34Freqs[2], Sr34Freqs[6], 4000, 2000);
    case 8:
      return TwoToneText(Sr34Freqs[6], Sr34Freqs[2], 4000, 2000);
    default:
      return to_string(GroupTones[tag - 2]) + " Hz alone; 20000 samples";
  }
}

// Two tones one after the other over one index from 1: the first sounds for samples
// 1..first-1, the second from `first` on; a second tone of 0 Hz is silence.
std::vector<ToneSegment> TwoToneSegments(std::int32_t f1, std::int32_t f2, std::int32_t total,
                                         std::int32_t first) {
  const auto tone = [](std::int32_t f) { return f == 0 ? std::vector<std::int32_t>{} : std::vector{f}; };
  return {{tone(f1), first - 1}, {tone(f2), total - first + 1}};
}

std::vector<ToneSegment> FixedSegments(std::int32_t f1, std::int32_t f2, std::int32_t total) {
  return {{f2 == 0 ? std::vector{f1} : std::vector{f1, f2}, total}};
}

std::vector<ToneSegment> CircularSegments(std::int32_t run) {
  std::vector<ToneSegment> segments = {{{DtivFreqs[2]}, 6400}};
  for (std::int32_t t = 1; t < run; ++t) segments.push_back({{DtivFreqs[t]}, 12800});
  return segments;
}

std::vector<ToneSegment> FunctionKeySegments(std::int32_t mode, std::int32_t tag) {
  if (mode == ModeLunt) {
    switch (tag) {
      case 1:
        return FixedSegments(kPilotTone, 0, 40000);
      case 7:
        return FixedSegments(kPilotTone, kOtbTone, 12000);
      case 8:
        return FixedSegments(kBlkTone, 0, 12000);
      default:
        return FixedSegments(GroupTones[tag - 2], kPilotTone, 20000);
    }
  }
  switch (tag) {
    case 1:
      return TwoToneSegments(Sr34DutyPair[1], Sr34DutyPair[2], 1600, 800);
    case 2:
      return TwoToneSegments(Sr34DutyPair[2], Sr34DutyPair[1], 1600, 800);
    case 7:
      return TwoToneSegments(Sr34Freqs[2], Sr34Freqs[6], 4000, 2000);
    case 8:
      return TwoToneSegments(Sr34Freqs[6], Sr34Freqs[2], 4000, 2000);
    default:
      return TwoToneSegments(GroupTones[tag - 2], 0, 20000, 20000);
  }
}

std::string CircularSends(std::int32_t run) {
  std::string text = "430 Hz for 6400, then ";
  for (std::int32_t t = 1; t < run; ++t) text += (t > 1 ? ", " : "") + to_string(DtivFreqs[t]);
  return text + " Hz for 12800 each; " + to_string(6400 + (run - 1) * 12800) + " samples";
}

bool HasFunctionKey(std::int32_t mode, std::int32_t tag) {
  return (mode == ModeSip2 || mode == ModeSip1 || mode == ModeLunt) && tag >= 1 && tag <= 8 &&
         !(mode == ModeLunt && tag == 2);
}

// Decimal digits only (no sign, no spaces); leading zeros are allowed everywhere ("04", "code:07").
std::optional<std::int32_t> Number(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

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
  for (KeyListing& k : KeysOfMode(mode)) {
    if (!typed.empty() && CaptionKey(k.caption) == typed) matches.push_back(std::move(k));
  }
  if (matches.size() == 1) return matches.front().key;
  if (matches.empty()) {
    throw std::invalid_argument(
        "unknown key " + Quoted(text) + " in " + ModeDescription(mode) +
        ": use code:K, grid:N-M, circular:7, circular:11, key:T or a key's caption as the window "
        "shows it (\"3 - 8\", \"2 - 1\", Передача, Прием, ДСП, ДНЦ, ЛОК, РЕМ, ОТБ, БЛК)");
  }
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
  return tag >= 1 && tag <= 8 ? kFunctionCaptions[static_cast<std::size_t>(tag - 1)] : "";
}

std::string FunctionKeyHint(std::int32_t mode, std::int32_t tag) {
  if (mode == ModeLunt) {
    switch (tag) {
      case 1:
        return "3100";
      case 2:
        return "";
      case 7:
        return Joined(kOtbTone, " + ", kPilotTone);
      case 8:
        return to_string(kBlkTone);
      default:
        return tag >= 3 && tag <= 6 ? Joined(GroupTones[tag - 2], " + ", kPilotTone) : "";
    }
  }
  if (mode == ModeSip2 || mode == ModeSip1) {
    // The duty and pair keys name their frequencies in the reverse of the sending order.
    switch (tag) {
      case 1:
        return Joined(Sr34DutyPair[2], "/", Sr34DutyPair[1]);
      case 2:
        return Joined(Sr34DutyPair[1], "/", Sr34DutyPair[2]);
      case 7:
        return Joined(Sr34Freqs[6], "/", Sr34Freqs[2]);
      case 8:
        return Joined(Sr34Freqs[2], "/", Sr34Freqs[6]);
      default:
        return tag >= 3 && tag <= 6 ? to_string(GroupTones[tag - 2]) : "";
    }
  }
  return {};
}

std::string CircularCaption(std::int32_t run) {
  return "Циркуляр  2 / " + to_string(run);
}

std::string CodeButtonCaption(std::int32_t mode, std::int32_t k) {
  const auto plan = CodeButton(mode, k);
  return plan ? Joined(plan->first_number, " - ", plan->second_number) : "";
}

std::string CodeButtonHint(std::int32_t mode, std::int32_t k) {
  const auto plan = CodeButton(mode, k);
  return plan ? Joined(plan->first_freq, "/", plan->second_freq) : "";
}

std::string GridCaption(std::int32_t column, std::int32_t row) {
  return Joined(column, " - ", row);
}

std::string GridHint(std::int32_t column, std::int32_t row) {
  return Joined(DtivFreqs[column], "/", DtivFreqs[row]);
}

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
  const auto add = [&](Key key, std::string caption, std::string hint, std::string sends,
                       std::vector<ToneSegment> segments) {
    keys.push_back({key, KeyName(key), std::move(caption), std::move(hint), std::move(sends),
                    std::move(segments)});
  };
  if (mode == ModeDtiv) {
    for (std::int32_t n = 1; n <= 11; ++n) {
      for (std::int32_t m = 1; m <= 11; ++m) {
        if (n == m) continue;
        add({Key::Kind::kGrid, n, m}, GridCaption(n, m), GridHint(n, m),
            TwoToneText(DtivFreqs[n], DtivFreqs[m], 19200, 6400),
            TwoToneSegments(DtivFreqs[n], DtivFreqs[m], 19200, 6400));
      }
    }
    for (const std::int32_t run : {7, 11}) {
      add({Key::Kind::kCircular, run}, CircularCaption(run), "", CircularSends(run),
          CircularSegments(run));
    }
    return keys;
  }
  if (mode < ModeSip2 || mode > ModeLunt) return keys;
  const std::int32_t total = mode == ModeLunt ? 12000 : 4000;
  for (std::int32_t k = 1; k <= 30; ++k) {
    const auto plan = CodeButton(mode, k);
    if (!plan) continue;
    add({Key::Kind::kCode, k}, CodeButtonCaption(mode, k), CodeButtonHint(mode, k),
        TwoToneText(plan->first_freq, plan->second_freq, total, total / 2),
        TwoToneSegments(plan->first_freq, plan->second_freq, total, total / 2));
  }
  for (std::int32_t tag = 1; tag <= 8; ++tag) {
    if (!HasFunctionKey(mode, tag)) continue;
    add({Key::Kind::kFunction, tag}, FunctionKeyCaption(tag), FunctionKeyHint(mode, tag),
        FunctionKeySends(mode, tag), FunctionKeySegments(mode, tag));
  }
  return keys;
}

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
    constexpr std::string_view kPrefix = "ср-34 ";
    const std::string without_prefix =
        caption.rfind(kPrefix, 0) == 0 ? caption.substr(kPrefix.size()) : caption;
    if (typed == kNames[static_cast<std::size_t>(mode - 1)] || typed == caption ||
        typed == without_prefix) {
      return mode;
    }
  }
  const auto number = Number(text);
  if (number && *number >= ModeDtiv && *number <= ModeLunt) return *number;
  throw std::invalid_argument("unknown mode " + Quoted(text) +
                              ": use 1..4, dtiv, sip2, sip1, lunt or the window's caption "
                              "(ДТИВ, СИП-2, СИП-1, ЛУНТ)");
}

Key ParseKey(std::string_view text, std::int32_t mode) {
  const auto colon = text.find(':');
  const std::string_view kind = colon == std::string_view::npos ? "" : text.substr(0, colon);
  const std::string_view arg = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  const bool dtiv = mode == ModeDtiv;
  if (kind == "code") {
    if (dtiv)
      throw std::invalid_argument("code buttons exist in modes 2 to 4, not in " + ModeDescription(mode));
    const std::int32_t k = NumberIn(arg, 1, 30, "a code button");
    if (!CodeButton(mode, k)) {
      throw std::invalid_argument(
          "code button " + to_string(k) + " does not exist in " + ModeDescription(mode) +
          (mode == ModeLunt ? " (27 and 28 are absent)" : " (29 and 30 are absent)"));
    }
    return {Key::Kind::kCode, k};
  }
  if (kind == "grid") {
    if (!dtiv) throw std::invalid_argument("the grid exists in mode 1 (ДТИВ) only");
    const auto dash = arg.find('-');
    if (dash == std::string_view::npos) {
      throw std::invalid_argument("a grid button is grid:N-M, column and row 1..11");
    }
    const std::int32_t n = NumberIn(arg.substr(0, dash), 1, 11, "a grid column");
    const std::int32_t m = NumberIn(arg.substr(dash + 1), 1, 11, "a grid row");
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
    for (std::int32_t t = 1; t <= 8; ++t) {
      if (CaptionKey(text) == CaptionKey(FunctionKeyCaption(t))) tag = t;
    }
    if (tag == 0) return KeyByCaption(text, mode);
  }
  if (!HasFunctionKey(mode, tag)) {
    throw std::invalid_argument("the key " + FunctionKeyCaption(tag) + " (key:" + to_string(tag) +
                                ") sends nothing in " + ModeDescription(mode));
  }
  return {Key::Kind::kFunction, tag};
}

}  // namespace lunt
