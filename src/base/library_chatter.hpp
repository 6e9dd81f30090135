// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace lunt {

// Libraries the program calls write their own complaints: libmpg123 behind libsndfile and the
// JACK client behind an ALSA plugin to stderr, libsndfile's SDS reader with printf to stdout,
// where decode's calls go. While one of these lives, both go nowhere, and what failed is told in
// a line of ours.
class LibraryChatterSilenced {
 public:
  LibraryChatterSilenced() = default;
  LibraryChatterSilenced(const LibraryChatterSilenced&) = delete;
  LibraryChatterSilenced& operator=(const LibraryChatterSilenced&) = delete;

 private:
  // One standard stream sent to /dev/null, and given back; what the library left in the stream's
  // buffer is flushed while it still goes nowhere.
  class Silenced {
   public:
    Silenced(int fd, std::FILE* stream)
        : fd_(fd), stream_(stream), saved_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {
      std::fflush(stream_);
      const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (nowhere >= 0) {
        ::dup2(nowhere, fd_);
        ::close(nowhere);
      }
    }
    ~Silenced() {
      std::fflush(stream_);
      if (saved_ < 0) {  // it was closed, and is again
        ::close(fd_);
        return;
      }
      ::dup2(saved_, fd_);
      ::close(saved_);
    }
    Silenced(const Silenced&) = delete;
    Silenced& operator=(const Silenced&) = delete;

   private:
    int fd_;
    std::FILE* stream_;
    int saved_;
  };

  Silenced out_{STDOUT_FILENO, stdout};
  Silenced err_{STDERR_FILENO, stderr};
};

}  // namespace lunt
