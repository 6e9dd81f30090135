// SPDX-License-Identifier: MIT
// What writing to a terminal and to standard output means on every platform.
#ifdef _WIN32
#include <windows.h>

#include <io.h>

#include <algorithm>

#include "windows_text.hpp"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_file.hpp"

namespace lunt {
namespace {

#ifdef _WIN32
// A console, not merely a character device: NUL is one too, and takes a WAV like any file.
bool IsTerminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}
constexpr const char* kStandardOutput = "the console";
constexpr const char* kNamed = "the console ";
// PowerShell 5.1 decodes a program's output as text and writes it anew, so its > corrupts a WAV
// where the shells of Linux and cmd.exe do not.
constexpr const char* kInstead = "give -o FILE (PowerShell 5.1's > would change its bytes)";
#else
bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}
constexpr const char* kStandardOutput = "a terminal";
constexpr const char* kNamed = "the terminal ";
constexpr const char* kInstead = "give -o FILE or redirect";
#endif

}  // namespace

void RefuseWavOnTerminal(bool is_terminal, OutputKind kind, const std::string& name) {
  if (kind == OutputKind::kBinaryWav && is_terminal) {
    const std::string where = name.empty() ? kStandardOutput : kNamed + name;
    throw BadOutputPath("will not write a WAV file to " + where + ": " + kInstead);
  }
}

void RefuseWavOnTerminalOutput(OutputKind kind) {
  RefuseWavOnTerminal(IsTerminal(STDOUT_FILENO), kind, {});
}

#ifdef _WIN32
namespace {

// Writes all of `bytes` to `handle` in writes of at most a megabyte; ERROR_SUCCESS, or the
// system's error for the write that failed.
DWORD WriteWhole(HANDLE handle, const char* bytes, std::size_t size) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  constexpr std::size_t kLargestWrite = 1 << 20;
  for (std::size_t done = 0; done < size;) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min(size - done, kLargestWrite));
    if (WriteFile(handle, bytes + done, chunk, &n, nullptr) == 0) return GetLastError();
    if (n == 0) return ERROR_WRITE_FAULT;
    done += n;
  }
  return ERROR_SUCCESS;
}

}  // namespace

// Straight to the system: its C library calls most failures (a full disk, a closed pipe)
// "Invalid argument", while the system's own error says which it was.
void WriteStandardOutput(const std::vector<std::uint8_t>& bytes) {
  const auto fail = [](DWORD err) {
    throw OutputFailed("cannot write to standard output: " + SystemMessage(err));
  };
  if (std::fflush(stdout) == EOF) fail(GetLastError());
  const DWORD err = WriteWhole(GetStdHandle(STD_OUTPUT_HANDLE),
                               reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (err != ERROR_SUCCESS) fail(err);
}
bool WriteStandardErrorLine(const std::string& line) noexcept {
  try {
    std::fflush(stderr);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err != nullptr && err != INVALID_HANDLE_VALUE && GetConsoleMode(err, &mode) != 0) {
      const std::wstring wide = Wide(line);
      DWORD n = 0;
      return WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr) != 0;
    }
    return WriteWhole(err, line.data(), line.size()) == ERROR_SUCCESS;
  } catch (...) {  // no memory for the wide text
    return false;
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

bool WriteStandardErrorLine(const std::string& line) noexcept {
  std::fflush(stderr);
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}
#endif

}  // namespace lunt
