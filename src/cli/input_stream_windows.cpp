// SPDX-License-Identifier: MIT
// Input on Windows: a file opened by its UTF-16 name, or standard input (in binary mode since
// the start); a pipe is read as its bytes arrive, looked at in steps so that Ctrl-C is seen.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "input_stream.hpp"
#include "interrupt.hpp"
#include "quoted.hpp"
#include "sound_input.hpp"
#include "windows_text.hpp"

namespace lunt::cli {
namespace {

// The longest wait for a pipe's writer before the interrupt is looked at again; the wait starts
// at 1 ms and doubles while nothing arrives, so that a steady writer is not held up.
constexpr DWORD kLongestWaitStepMs = 50;

std::string Described(const std::string& path) {
  return path == "-" ? std::string("standard input") : Quoted(path);
}

[[noreturn]] void ReadFailed(const std::string& name, const std::string& why) {
  throw UnreadableInput("cannot read " + name + ": " + why);
}

int OpenForReading(const std::string& path, const std::string& name) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ReadFailed(name, "it is a folder");
  }
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) ReadFailed(name, std::strerror(errno));
  return fd;
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

bool StandardInputIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

InputStream::InputStream(const std::string& path)
    : fd_(path == "-" ? _fileno(stdin) : OpenForReading(path, Described(path))),
      owned_(path != "-"),
      name_(Described(path)) {}

InputStream::InputStream(int fd, std::string name)
    : fd_(fd), owned_(true), name_(std::move(name)) {}

InputStream::~InputStream() {
  if (owned_) _close(fd_);
}

bool InputStream::IsRegularFile() const {
  const HANDLE h = HandleOf(fd_);
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
}

std::size_t InputStream::ReadArrived(std::span<std::uint8_t> into) {
  const HANDLE h = HandleOf(fd_);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) ReadFailed(name_, "it is closed");
  const DWORD most = static_cast<DWORD>(std::min<std::size_t>(into.size(), MAXDWORD));
  DWORD wanted = most;
  if (GetFileType(h) == FILE_TYPE_PIPE) {
    for (DWORD step = 1;; step = std::min(step * 2, kLongestWaitStepMs)) {
      if (Interrupted()) throw InputInterrupted{};
      DWORD waiting = 0;
      if (PeekNamedPipe(h, nullptr, 0, nullptr, &waiting, nullptr) == 0) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writer is done
        // A pipe that cannot be looked into (Wine's view of a Unix pipe): read it as it comes;
        // the interrupt is seen when the read returns.
        break;
      }
      if (waiting > 0) {
        wanted = std::min(most, waiting);
        break;
      }
      Sleep(step);
    }
  }
  if (Interrupted()) throw InputInterrupted{};
  DWORD n = 0;
  if (ReadFile(h, into.data(), wanted, &n, nullptr) == 0) {
    const DWORD err = GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    ReadFailed(name_, SystemMessage(err));
  }
  return n;
}

}  // namespace lunt::cli
