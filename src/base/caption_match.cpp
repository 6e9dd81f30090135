// SPDX-License-Identifier: MIT
#include "caption_match.hpp"

#include <cstdint>

namespace lunt {
namespace {

// The two-byte UTF-8 form of the Cyrillic capitals: U+0400..U+040F (Ѐ..Џ) lower to
// U+0450..U+045F, U+0410..U+042F (А..Я) to U+0430..U+044F.
bool LowerCyrillic(std::uint8_t b0, std::uint8_t b1, std::string& out) {
  // The lead byte can change too: D0 A0 is U+0420, which becomes U+0440, written D1 80.
  const std::uint32_t cp = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
  std::uint32_t lower = cp;
  if (cp >= 0x400 && cp <= 0x40F) lower = cp + 0x50;
  if (cp >= 0x410 && cp <= 0x42F) lower = cp + 0x20;
  // False means nothing was appended, so the caller copies the bytes as they are.
  if (lower == cp) return false;
  out += static_cast<char>(0xC0 | (lower >> 6));
  out += static_cast<char>(0x80 | (lower & 0x3F));
  return true;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string CaptionKey(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsSpace(c)) {
      // A space is only noted here and written before the next visible character. Leading ones are
      // dropped because out is still empty, trailing ones because nothing follows.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    const auto b0 = static_cast<std::uint8_t>(c);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((b0 == 0xD0 || b0 == 0xD1) && i + 1 < text.size() &&
               LowerCyrillic(b0, static_cast<std::uint8_t>(text[i + 1]), out)) {
      // Skips the second byte, already used by LowerCyrillic; the loop steps over the first.
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace lunt
