// SPDX-License-Identifier: MIT
#include "quoted.hpp"

#include <cstdint>
#include <cstdio>

namespace lunt {
namespace {

// Turns arbitrary bytes into text that can be shown in a message without control characters. The
// public functions differ only in the quotes around the text and in which printable characters get
// a backslash; Escaped does the work for them in one pass, copying printable ASCII and well-formed
// printable UTF-8 and writing other bytes as escapes.
std::string Hex(std::uint8_t byte) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02x", byte);
  return buf;
}

// Length of the well-formed UTF-8 sequence at text[i] that encodes a printable code point
// (U+00A0 and up), or 0.
std::size_t PrintableUtf8Length(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not well formed.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if ((b & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  // Below U+00A0 lie the C1 controls: C2 85 decodes to U+0085, gets 0 here and comes out as
  // \xc2\x85.
  if (overlong || surrogate || cp > 0x10FFFF || cp < 0xA0) return 0;
  return len;
}

}  // namespace

namespace {

// Chooses the printable characters that get a backslash; control characters are escaped in all
// three modes.
enum class Escapes { kNone, kQuoteAndBackslash, kQuote };

std::string Escaped(std::string_view text, Escapes escapes) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      const bool escaped = (escapes != Escapes::kNone && byte == '\'') ||
                           (escapes == Escapes::kQuoteAndBackslash && byte == '\\');
      if (escaped) out += '\\';
      out += static_cast<char>(byte);
      ++i;
    } else if (byte == '\n') {
      out += "\\n";
      ++i;
    } else if (byte == '\t') {
      out += "\\t";
      ++i;
    } else if (const std::size_t len = byte >= 0x80 ? PrintableUtf8Length(text, i) : 0; len > 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += Hex(byte);
      // Moves on by one byte only, so a valid sequence right after a bad byte is still recognised.
      ++i;
    }
  }
  return out;
}

std::string InQuotes(std::string_view text, Escapes escapes) {
  // Appended piece by piece: "'" + std::string trips GCC 12's -Wrestrict at -O3 (a false alarm).
  std::string quoted = "'";
  quoted += Escaped(text, escapes);
  quoted += '\'';
  return quoted;
}

}  // namespace

std::string Quoted(std::string_view text) {
  return InQuotes(text, Escapes::kQuoteAndBackslash);
}

std::string QuotedPath(std::string_view path) {
#ifdef _WIN32
  return InQuotes(path, Escapes::kQuote);
#else
  return Quoted(path);
#endif
}

std::string WithControlsEscaped(std::string_view text) {
  return Escaped(text, Escapes::kNone);
}

}  // namespace lunt
