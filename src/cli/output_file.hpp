// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace lunt {

// The path cannot name an output at all (empty, a folder, a folder that does not exist).
struct BadOutputPath : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
// Writing, syncing, renaming or closing failed; nothing half-written was left behind.
struct OutputFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class OutputKind { kBinaryWav, kRawSamples, kText };

// Writes the bytes to `path`:
// - a regular file, or a symlink to one: into a new file without a name (or, where the file
//   system cannot, with a temporary one) beside the (final) target, synced, then put in place, keeping the target's mode and, where permitted, its owner; a
//   symlink stays a symlink. A new file gets the usual mode (0666 less the umask).
// - anything else (a character device, a FIFO, a terminal, /dev/stdout): opened and written
//   into in place. A WAV file is not written to a terminal.
// Throws BadOutputPath or OutputFailed, with the path quoted and the reason.
void WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     OutputKind kind);

// For a signal handler (async-signal-safe): removes the output file being written, where it has a
// name before it is complete.
void RemoveUnfinishedOutput() noexcept;

// A WAV file is binary: throws BadOutputPath when `fd` is a terminal and `kind` is a WAV.
void RefuseWavOnTerminal(int fd, OutputKind kind, const std::string& where);

// Writes the bytes to standard output and flushes it; throws OutputFailed.
void WriteStandardOutput(const std::vector<std::uint8_t>& bytes);

}  // namespace lunt
