// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Reads what the private audio server's sink has written to its capture file (see
// audio_server.sh), for comparing what reached the server with what was sent.
namespace lunt::test {

class CapturedAudio {
 public:
  // The server's folder comes in LUNT_AUDIO_DIR; clients of this process (and its children)
  // are pointed at that server.
  CapturedAudio() {
    const char* dir = std::getenv("LUNT_AUDIO_DIR");
    if (dir == nullptr) return;
    path_ = std::string(dir) + "/captured.raw";
    setenv("XDG_RUNTIME_DIR", dir, 1);
  }
  // The capture of the server in `dir`, without pointing any client at it.
  explicit CapturedAudio(const std::string& dir) : path_(dir + "/captured.raw") {}

  bool Available() const { return !path_.empty() && std::filesystem::exists(path_); }
  const std::string& Path() const { return path_; }

  // Byte offset of the capture's end, on a sample boundary.
  std::uintmax_t Mark() const { return std::filesystem::file_size(path_) & ~std::uintmax_t{1}; }

  // Everything captured since `mark`, once `bytes` more bytes than that have arrived (or the
  // time runs out).
  std::vector<std::uint8_t> Since(std::uintmax_t mark, std::uintmax_t bytes,
                                  std::chrono::milliseconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::filesystem::file_size(path_) < mark + bytes &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(mark));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
};

// The first byte at or after `from` (a sample boundary) that is not silence.
inline std::size_t EndOfSilence(const std::vector<std::uint8_t>& captured, std::size_t from) {
  std::size_t at = from;
  while (at + 1 < captured.size() && captured[at] == 0 && captured[at + 1] == 0) at += 2;
  return at;
}

// Where `signal` starts in `captured` after the silence from `from` on, when it stands there
// whole; npos otherwise.
inline std::size_t FindSignal(const std::vector<std::uint8_t>& captured, std::size_t from,
                              const std::vector<std::uint8_t>& signal) {
  const std::size_t start = EndOfSilence(captured, from);
  if (start + signal.size() > captured.size()) return std::string::npos;
  return std::equal(signal.begin(), signal.end(), captured.begin() + static_cast<long>(start))
             ? start
             : std::string::npos;
}

// Where `signal` stands in `captured`: it must appear once, whole and in order, with only
// silence before and after it. Returns an empty string when it does, else what is wrong.
inline std::string CheckSignalInSilence(const std::vector<std::uint8_t>& captured,
                                        const std::vector<std::uint8_t>& signal) {
  const std::size_t start = EndOfSilence(captured, 0);
  if (start + signal.size() > captured.size()) {
    return "captured " + std::to_string(captured.size()) + " bytes, the signal starts at " +
           std::to_string(start) + " and needs " + std::to_string(signal.size());
  }
  for (std::size_t n = 0; n < signal.size(); ++n) {
    if (captured[start + n] != signal[n]) {
      return "byte " + std::to_string(n) + " of the signal differs (captured at " +
             std::to_string(start + n) + ")";
    }
  }
  for (std::size_t n = start + signal.size(); n < captured.size(); ++n) {
    if (captured[n] != 0) return "not silence after the signal at byte " + std::to_string(n);
  }
  return {};
}

}  // namespace lunt::test
