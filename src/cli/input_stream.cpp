// SPDX-License-Identifier: MIT
#include "input_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "interrupt.hpp"
#include "quoted.hpp"
#include "sound_input.hpp"

namespace lunt::cli {
namespace {

// How long one wait for input lasts before the interrupt is looked at again: an interrupt that
// arrives just before a wait begins is seen within it (the commands stop within 0.2 s).
constexpr int kWaitStepMs = 50;

std::string Described(const std::string& path) {
  return path == "-" ? std::string("standard input") : Quoted(path);
}

[[noreturn]] void ReadFailed(const std::string& name, int err) {
  // A standard input that was closed is held by a descriptor that refuses reading.
  const std::string why = err == EBADF ? std::string("it is closed") : std::strerror(err);
  throw UnreadableInput("cannot read " + name + ": " + why);
}

}  // namespace

bool StandardInputIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

InputStream::InputStream(const std::string& path)
    : fd_(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
      owned_(path != "-"),
      name_(Described(path)) {
  // Opening a FIFO waits for its writer; an interrupt ends the wait.
  if (fd_ < 0 && errno == EINTR && Interrupted()) throw InputInterrupted{};
  if (fd_ < 0) ReadFailed(name_, errno);
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
    if (owned_) ::close(fd_);
    throw UnreadableInput("cannot read " + name_ + ": it is a folder");
  }
  // Best effort: only the number of wakeups depends on it.
  if (S_ISFIFO(status.st_mode)) ::fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
}

InputStream::InputStream(int fd, std::string name)
    : fd_(fd), owned_(true), name_(std::move(name)) {}

InputStream::~InputStream() {
  if (owned_) ::close(fd_);
}

bool InputStream::IsRegularFile() const {
  struct stat status {};
  return ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && ::lseek(fd_, 0, SEEK_CUR) != -1;
}

std::size_t InputStream::ReadArrived(std::span<std::uint8_t> into) {
  for (;;) {
    if (Interrupted()) throw InputInterrupted{};
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, kWaitStepMs);
    if (ready < 0 && errno != EINTR) ReadFailed(name_, errno);
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd_, into.data(), into.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR && errno != EAGAIN) ReadFailed(name_, errno);
  }
}

}  // namespace lunt::cli
