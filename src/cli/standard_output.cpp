// SPDX-License-Identifier: MIT
// What writing to a terminal and to standard output means on every platform.
#ifdef _WIN32
#include <windows.h>

#include <algorithm>

#include "windows_text.hpp"
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_file.hpp"

namespace lunt {

void RefuseWavOnTerminal(int fd, OutputKind kind, const std::string& where) {
  if (kind == OutputKind::kBinaryWav && ::isatty(fd)) {
    throw BadOutputPath("will not write a WAV file to " + where + ": give -o FILE or redirect");
  }
}

#ifdef _WIN32
// Straight to the system: its C library calls most failures (a full disk, a closed pipe)
// "Invalid argument", while the system's own error says which it was.
void WriteStandardOutput(const std::vector<std::uint8_t>& bytes) {
  const auto fail = [](DWORD err) {
    throw OutputFailed("cannot write to standard output: " + SystemMessage(err));
  };
  if (std::fflush(stdout) == EOF) fail(GetLastError());
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) fail(ERROR_INVALID_HANDLE);
  constexpr std::size_t kLargestWrite = 1 << 20;
  for (std::size_t done = 0; done < bytes.size();) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, kLargestWrite));
    if (WriteFile(out, bytes.data() + done, chunk, &n, nullptr) == 0) fail(GetLastError());
    if (n == 0) fail(ERROR_WRITE_FAULT);
    done += n;
  }
}
#else
void WriteStandardOutput(const std::vector<std::uint8_t>& bytes) {
  // Nothing to write is not handed to fwrite: its buffer may then be null, which fwrite forbids.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  if (!written || std::fflush(stdout) != 0) {
    throw OutputFailed(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

#endif

}  // namespace lunt
