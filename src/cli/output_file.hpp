// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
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

// The folders that files went into, each synced once.
class FolderSyncs {
 public:
  void Note(const std::string& folder);
  // Syncs each folder noted once; best effort, as not every file system syncs folders.
  void SyncAll();

 private:
  std::vector<std::string> folders_;  // each once, in the order first noted
};

class StagedFile;

// Many files written as one batch (render all), each as WriteOutputFile writes it, but with far
// fewer waits for the disk: each file's data is handed to the disk as soon as it is written,
// the files are synced and renamed into place a group at a time, so that most syncs find their
// data already written, and the folders are synced once each at the end. No file takes its name
// before its data is synced; when a file fails, those written before it are put in place all
// the same, and none after it is made.
class OutputBatch {
 public:
  OutputBatch();
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Throws BadOutputPath or OutputFailed, as WriteOutputFile.
  void Write(const std::string& path, const std::vector<std::uint8_t>& bytes, OutputKind kind);
  // A folder whose entries changed otherwise (one the caller made), to be synced at the end.
  void NoteFolder(const std::string& folder);
  // Puts the files still waiting in place and syncs the folders. Throws OutputFailed.
  void Finish();

 private:
  // Files waiting at once: a bound on the descriptors held open, far below the usual limit.
  static constexpr std::size_t kFilesSyncedTogether = 64;

  void PutStagedInPlace();
  // After a failure: the files written whole so far in place, as far as they can be.
  void KeepWhatIsComplete();

  std::vector<std::unique_ptr<StagedFile>> staged_;
  FolderSyncs folders_;
};

// Writes the bytes to `path`:
// - a regular file, or a symlink to one: into a new file without a name (or, where the file
//   system cannot, with a temporary one) beside the (final) target, synced, then put in place,
//   keeping the target's mode and, where permitted, its owner; a symlink stays a symlink. A new
//   file gets the usual mode (0666 less the umask).
// - anything else (a character device, a FIFO, a terminal, /dev/stdout; on Windows NUL, CON):
//   opened and written into in place. A WAV file is not written to a terminal or a console.
// Throws BadOutputPath or OutputFailed, with the path quoted and the reason.
void WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     OutputKind kind);

// Throws BadOutputPath when a part of the path cannot be the name of a file: on Windows a device
// name (CON, AUX, COM1, aux.wav; the null device NUL alone is an output). Elsewhere every name
// can be.
void RefuseDeviceNames(const std::string& path);

// For a signal handler (async-signal-safe): removes the output file being written, where it has a
// name before it is complete.
void RemoveUnfinishedOutput() noexcept;

// A WAV file is binary: throws BadOutputPath when `kind` is a WAV and the output is a terminal
// (on Windows a console): the file `name` opened, or standard output.
void RefuseWavOnTerminal(bool is_terminal, OutputKind kind, const std::string& name);
void RefuseWavOnTerminalOutput(OutputKind kind);

// Writes the bytes to standard output and flushes it; throws OutputFailed.
void WriteStandardOutput(const std::vector<std::uint8_t>& bytes);

// Writes one line of UTF-8 text (its newline included) to standard error at once, past any
// buffer, so that it has gone out before the caller returns (a failure is reported this way,
// and then the program ends). On a Windows console it is written as UTF-16, which needs no code
// page. False when it could not be written.
bool WriteStandardErrorLine(const std::string& line) noexcept;

}  // namespace lunt
