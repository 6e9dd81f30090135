// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace lunt {

// User text as it may appear in a message: in single quotes, with control characters (C0, DEL,
// C1), backslashes, quotes and bytes that are not UTF-8 escaped, so that nothing the user typed
// can move the cursor or change the terminal. Readable UTF-8 (Cyrillic captions) stays as it is.
std::string Quoted(std::string_view text);
// A path as Quoted shows it, except that on Windows, where the backslash separates the folders
// and is in no name, it stays single: 'C:\out\x.wav'.
std::string QuotedPath(std::string_view path);
// A message that may contain user text: the same escapes, without quotes around it.
std::string WithControlsEscaped(std::string_view text);

}  // namespace lunt
