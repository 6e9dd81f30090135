// SPDX-License-Identifier: MIT
#pragma once
// Readable names for the instances of parameterised tests. GoogleTest takes only letters,
// digits and underscores in a name, and CTest shows the name when a test fails, so a name says
// in words what the instance tries: the condition, the mode and the key.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lunt::test {

namespace test_names_detail {

// The Russian letters А..я (U+0410..U+044F) in Latin letters, as in a passport; a letter whose
// Latin form is empty (the hard and the soft sign) is left out.
inline constexpr std::array<std::string_view, 32> kCyrillicCapitals = {
    "A", "B", "V", "G", "D", "E",  "Zh", "Z",  "I",  "Y",    "K", "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "",  "Y", "",  "E", "Yu", "Ya"};
inline constexpr char32_t kCapitalA = 0x0410;
inline constexpr char32_t kSmallA = 0x0430;
inline constexpr char32_t kCapitalIo = 0x0401;
inline constexpr char32_t kSmallIo = 0x0451;
inline constexpr char32_t kMinusSign = 0x2212;

// The code points of a UTF-8 text; a byte that starts no sequence stands for itself.
inline std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

inline bool IsAsciiAlnum(char32_t c) {
  return c < 0x80 && std::isalnum(static_cast<int>(c));
}
inline bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

// The Latin letters of a Cyrillic one, empty for any other character.
inline std::string Latin(char32_t c) {
  if (c == kCapitalIo) return "E";
  if (c == kSmallIo) return "e";
  if (c >= kCapitalA && c < kSmallA) return std::string(kCyrillicCapitals[c - kCapitalA]);
  if (c >= kSmallA && c < kSmallA + 32) {
    std::string latin(kCyrillicCapitals[c - kSmallA]);
    for (char& ch : latin) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return latin;
  }
  return {};
}

}  // namespace test_names_detail

// A text as a part of a test name: its words (Cyrillic letters in Latin ones) joined by
// underscores, with the signs that carry meaning said in words: "detuned +1.5 %" is
// detuned_plus_1_5_percent, "level -40 dBFS" level_minus_40_dBFS, "0.1-2 s" 0_1_to_2_s,
// "ДСП" DSP.
inline std::string TestNamePart(std::string_view text) {
  using namespace test_names_detail;
  const std::vector<char32_t> points = CodePoints(text);
  std::vector<std::string> words;
  std::string word;
  const auto end_word = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    const bool digit_before = i > 0 && IsDigit(points[i - 1]);
    const bool alnum_before =
        i > 0 && (IsAsciiAlnum(points[i - 1]) || !Latin(points[i - 1]).empty());
    const bool digit_after = i + 1 < points.size() && IsDigit(points[i + 1]);
    if (IsAsciiAlnum(c)) {
      word += static_cast<char>(c);
    } else if (const std::string latin = Latin(c); !latin.empty()) {
      word += latin;
    } else {
      end_word();
      if (c == '+' && digit_after) words.emplace_back("plus");
      if ((c == '-' || c == kMinusSign) && digit_after && !alnum_before)
        words.emplace_back("minus");
      if ((c == '-' || c == kMinusSign) && digit_after && digit_before) words.emplace_back("to");
      if (c == '%') words.emplace_back("percent");
    }
  }
  end_word();
  std::string name;
  for (const std::string& w : words) name += (name.empty() ? "" : "_") + w;
  return name;
}

// Names each instance after its parameter as GoogleTest prints it (the parameter's PrintTo), so
// that the test's name and the "GetParam() =" of its listing say the same.
struct NamedAsPrinted {
  template <class Param>
  std::string operator()(const testing::TestParamInfo<Param>& instance) const {
    return TestNamePart(testing::PrintToString(instance.param));
  }
};

}  // namespace lunt::test
