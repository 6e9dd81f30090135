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

enum class OutputKind { kBinaryWav, kRawSamples };

// The folders that a batch of files went into, each synced once when the batch is done rather
// than after each of its files: every file is still synced before it takes its name, so none is
// ever seen half-written; the folders' syncs make the names themselves last.
class FolderSyncs {
 public:
  void Note(const std::string& folder);
  // Syncs each folder noted once; best effort, as not every file system syncs folders.
  void SyncAll();

 private:
  std::vector<std::string> folders_;  // each once, in the order first noted
};

// Writes the bytes to `path`:
// - a regular file, or a symlink to one: into a new temporary file beside the (final) target,
//   synced, then renamed over it, keeping the target's mode and, where permitted, its owner; a
//   symlink stays a symlink. A new file gets the usual mode (0666 less the umask).
// - anything else (a character device, a FIFO, a terminal, /dev/stdout): opened and written
//   into in place. A WAV file is not written to a terminal.
// Throws BadOutputPath or OutputFailed, with the path quoted and the reason.
// With `folder_syncs`, the folder that takes the file is noted there instead of synced at once.
void WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     OutputKind kind, FolderSyncs* folder_syncs = nullptr);

// A WAV file is binary: throws BadOutputPath when `fd` is a terminal and `kind` is a WAV.
void RefuseWavOnTerminal(int fd, OutputKind kind, const std::string& where);

// Writes the bytes to standard output and flushes it; throws OutputFailed.
void WriteStandardOutput(const std::vector<std::uint8_t>& bytes);

}  // namespace lunt
