// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace lunt {

// A path as the user typed it (UTF-8) as the file system names it, every character kept: on
// Windows in UTF-16 (a std::string would be taken in the ANSI code page, byte by byte).
std::filesystem::path PathFromUtf8(const std::string& text);
// A path as a message or another path's text shows it, in UTF-8.
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace lunt
