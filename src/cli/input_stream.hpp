// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lunt::cli {

// What a pipe read from is asked to hold (Linux's limit for every user, pipe-max-size): the
// program feeding it then runs longer between waits, and so does this one.
inline constexpr std::size_t kPipeBytes = 1024 * 1024;

// Reading stopped because of an interrupt (Ctrl-C, SIGTERM) while it waited.
struct InputInterrupted {};

// Standard input is a terminal (a console on Windows): decode then has nothing to read.
bool StandardInputIsTerminal();

// A descriptor that input is read from, owned unless it is standard input. Reads wait for input
// in steps short enough that an interrupt is seen at once, whatever the descriptor is.
class InputStream {
 public:
  // path "-": standard input. Throws UnreadableInput.
  explicit InputStream(const std::string& path);
  // An open descriptor, taken over; `name` as messages call it.
  InputStream(int fd, std::string name);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  int fd() const { return fd_; }
  const std::string& Name() const { return name_; }
  // A regular file: it can be read at any place and does not grow while read.
  bool IsRegularFile() const;

  // What has arrived, up to into.size() bytes, at least one unless the input has ended; 0 at the
  // end. Throws UnreadableInput, InputInterrupted.
  std::size_t ReadArrived(std::span<std::uint8_t> into);
  // Fills `into` unless the input ends first; the bytes read.
  std::size_t ReadFull(std::span<std::uint8_t> into);

 private:
  int fd_;
  bool owned_;
  std::string name_;
};

inline std::size_t InputStream::ReadFull(std::span<std::uint8_t> into) {
  std::size_t have = 0;
  while (have < into.size()) {
    const std::size_t n = ReadArrived(into.subspan(have));
    if (n == 0) break;
    have += n;
  }
  return have;
}

}  // namespace lunt::cli
