// SPDX-License-Identifier: MIT
#include "output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "quoted.hpp"

namespace lunt {
namespace {

namespace fs = std::filesystem;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a close error (a delayed write failure) is seen; true when it worked.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what, int err) {
  throw OutputFailed("cannot write " + Quoted(path) + ": " + what + ": " + std::strerror(err));
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Paths the kernel presents as files but that stand for an open descriptor (/dev/stdout,
// /proc/self/fd/N): replacing them would write into a new file nobody reads.
bool IsDescriptorPath(const std::string& path, const fs::path& resolved) {
  return path.rfind("/dev/", 0) == 0 || resolved.string().rfind("/proc/", 0) == 0;
}

void WriteInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes, OutputKind kind,
                  bool truncate) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0)));
  if (fd.get() < 0) Fail(path, "cannot open it", errno);
  RefuseWavOnTerminal(fd.get(), kind, "the terminal " + Quoted(path));
  if (!WriteAll(fd.get(), bytes)) Fail(path, "write failed", errno);
  if (!fd.Close()) Fail(path, "close failed", errno);
}

void SyncFolder(const fs::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());  // best effort: not every file system syncs folders
}

}  // namespace

// A file's new content under a temporary name beside its target, its writeback started as soon
// as it is written, until it is synced and takes the target's name; removed if it never does.
// The temporary name is short, so that a target name at the file system's limit works.
class StagedFile {
 public:
  StagedFile(const std::string& path, const fs::path& target, const struct stat* existing,
             const std::vector<std::uint8_t>& bytes)
      : path_(path),
        target_(target),
        folder_(target.parent_path().empty() ? fs::path(".") : target.parent_path()),
        temp_((folder_ / ".lunt-XXXXXX").string()),
        fd_(::mkstemp(temp_.data())) {
    if (fd_.get() < 0) {
      temp_.clear();
      Fail("cannot create a file in its folder");
    }
    mode_t mode = 0;
    if (existing != nullptr) {
      mode = existing->st_mode & 07777;
      // Keep the owner where we may (as root); otherwise the file becomes ours, as any rewrite.
      if (::fchown(fd_.get(), existing->st_uid, existing->st_gid) != 0 && errno != EPERM) {
        Fail("cannot keep its owner");
      }
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (!WriteAll(fd_.get(), bytes)) Fail("write failed");
    if (::fchmod(fd_.get(), mode) != 0) Fail("cannot set its mode");
    // Only a hint, so that a later sync finds the data on its way: a file system without it
    // syncs all at the sync.
    ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  ~StagedFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const fs::path& Folder() const { return folder_; }

  // Syncs the file, then gives it the target's name.
  void PutInPlace() {
    if (::fsync(fd_.get()) != 0) Fail("sync failed");
    if (!fd_.Close()) Fail("close failed");
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot put it in place");
    temp_.clear();
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    const int err = errno;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    lunt::Fail(path_, what, err);
  }

  std::string path_;
  fs::path target_;
  fs::path folder_;
  std::string temp_;  // its name while it has one of its own
  Fd fd_;
};

namespace {

// How a path is written: replaced through a staged file (a regular file, a symlink to one, or a
// new file), or written into as it is (anything else).
struct Destination {
  bool in_place = false;
  bool truncate = false;  // in place: a regular file (a /dev/ or /proc/ name of one)
  fs::path target;        // replaced: the file that takes the new content
  std::optional<struct stat> existing;
};

Destination DestinationOf(const std::string& path) {
  if (path.empty()) throw BadOutputPath("the output file name is empty");
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw BadOutputPath(Quoted(path) + " is a folder, not a file");
    std::error_code ec;
    const fs::path resolved = fs::canonical(path, ec);
    if (!S_ISREG(st.st_mode) || ec || IsDescriptorPath(path, resolved)) {
      return {true, S_ISREG(st.st_mode), {}, {}};
    }
    return {false, false, resolved, st};
  }
  if (errno != ENOENT) Fail(path, "cannot look at it", errno);
  const fs::path target(path);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    Fail(path, "it is a symlink to nothing", ENOENT);
  }
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!fs::is_directory(folder, ec)) {
    throw BadOutputPath("cannot write " + Quoted(path) + ": the folder " + Quoted(folder.string()) +
                        " does not exist");
  }
  return {false, false, target, {}};
}

std::unique_ptr<StagedFile> Stage(const std::string& path, const Destination& where,
                                  const std::vector<std::uint8_t>& bytes) {
  return std::make_unique<StagedFile>(path, where.target,
                                      where.existing ? &*where.existing : nullptr, bytes);
}

}  // namespace

void FolderSyncs::Note(const std::string& folder) {
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
    folders_.push_back(folder);
  }
}

void FolderSyncs::SyncAll() {
  for (const std::string& folder : folders_) SyncFolder(folder);
  folders_.clear();
}

void WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     OutputKind kind) {
  const Destination where = DestinationOf(path);
  if (where.in_place) {
    WriteInPlace(path, bytes, kind, where.truncate);
    return;
  }
  const std::unique_ptr<StagedFile> file = Stage(path, where, bytes);
  file->PutInPlace();
  SyncFolder(file->Folder());
}

OutputBatch::OutputBatch() = default;
OutputBatch::~OutputBatch() = default;

void OutputBatch::Write(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        OutputKind kind) {
  try {
    const Destination where = DestinationOf(path);
    if (where.in_place) {
      WriteInPlace(path, bytes, kind, where.truncate);
      return;
    }
    staged_.push_back(Stage(path, where, bytes));
    if (staged_.size() == kFilesSyncedTogether) PutStagedInPlace();
  } catch (...) {
    KeepWhatIsComplete();
    throw;
  }
}

void OutputBatch::NoteFolder(const std::string& folder) {
  folders_.Note(folder);
}

void OutputBatch::Finish() {
  PutStagedInPlace();
  folders_.SyncAll();
}

void OutputBatch::KeepWhatIsComplete() {
  for (const std::unique_ptr<StagedFile>& file : staged_) {
    try {
      file->PutInPlace();
      folders_.Note(file->Folder());
    } catch (const OutputFailed&) {
      // This one is removed; the failure that stopped the batch is the one to report.
    }
  }
  staged_.clear();
  folders_.SyncAll();
}

void OutputBatch::PutStagedInPlace() {
  for (const std::unique_ptr<StagedFile>& file : staged_) {
    file->PutInPlace();
    folders_.Note(file->Folder());
  }
  staged_.clear();
}

}  // namespace lunt
