// SPDX-License-Identifier: MIT
#include "utf8_path.hpp"

#ifdef _WIN32
#include "windows_text.hpp"
#endif

namespace lunt {

// Converts paths between UTF-8 text and the file system's own form, by way of UTF-16 on Windows
// and unchanged elsewhere.
std::filesystem::path PathFromUtf8(const std::string& text) {
#ifdef _WIN32
  return {Wide(text)};
#else
  return {text};
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return Utf8(path.wstring());
#else
  return path.string();
#endif
}

}  // namespace lunt
