// SPDX-License-Identifier: MIT
// What writing to a terminal and to standard output means on every platform.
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

void WriteStandardOutput(const std::vector<std::uint8_t>& bytes) {
  // Nothing to write is not handed to fwrite: its buffer may then be null, which fwrite forbids.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  if (!written || std::fflush(stdout) != 0) {
    throw OutputFailed(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

}  // namespace lunt
