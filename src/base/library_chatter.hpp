// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace lunt {

// Libraries the program calls (libmpg123 behind libsndfile, the JACK client behind an ALSA
// plugin) write their own complaints to stderr: while one of these lives, standard error goes
// nowhere, and what failed is told in a line of ours.
class LibraryChatterSilenced {
 public:
  LibraryChatterSilenced() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
      ::dup2(nowhere, STDERR_FILENO);
      ::close(nowhere);
    }
  }
  ~LibraryChatterSilenced() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  LibraryChatterSilenced(const LibraryChatterSilenced&) = delete;
  LibraryChatterSilenced& operator=(const LibraryChatterSilenced&) = delete;

 private:
  int saved_;
};

}  // namespace lunt
