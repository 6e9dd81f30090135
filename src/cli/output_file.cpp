// SPDX-License-Identifier: MIT
#include "output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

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
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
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

// The name of the file being written while it has one before it is complete, for the interrupt
// handler to remove; empty otherwise. Changed only while interrupts are held off.
std::array<char, PATH_MAX> unfinished_name{};

// SIGINT and SIGTERM held off for a lifetime: their handler may end the program, and must not
// run between two steps that only together leave the file system as it should be.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_{};
};

void SetUnfinishedName(const std::string& name) {
  const InterruptsHeld held;
  const std::size_t n = std::min(name.size(), unfinished_name.size() - 1);
  std::copy_n(name.begin(), n, unfinished_name.begin());
  unfinished_name[n] = '\0';
}

// A name beside the target, short so that a target name at the file system's limit works.
std::string TemporaryName(const fs::path& folder) {
  static std::mt19937 random{std::random_device{}()};
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".lunt-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % kLetters.size()];
  return (folder / name).string();
}

// The new content of a file. Written without a name (O_TMPFILE) where the file system can, so
// that only the complete file ever appears, even if the program is killed; elsewhere under a
// temporary name beside the target, which an interrupt or a failure removes.
class UnfinishedFile {
 public:
  UnfinishedFile(const std::string& path, const fs::path& folder)
      : path_(path),
        folder_(folder),
        fd_(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivateMode)) {
    // Without /proc (a bare chroot) the nameless file could never be given its name.
    if (fd_.get() >= 0 && ::access(ProcName().c_str(), F_OK) == 0) return;
    const InterruptsHeld held;
    temp_ = (folder / ".lunt-XXXXXX").string();
    fd_.Reset(::mkstemp(temp_.data()));
    if (fd_.get() < 0) {
      temp_.clear();
      Fail("cannot create a file in its folder");
    }
    SetUnfinishedName(temp_);
  }
  ~UnfinishedFile() { Discard(); }
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  int fd() const { return fd_.get(); }
  // Written under a temporary name (the file system has no nameless files).
  bool HasName() const { return !temp_.empty(); }
  [[noreturn]] void Fail(const char* what) {
    const int err = errno;
    Discard();
    lunt::Fail(path_, what, err);
  }

  // The synced file takes the name `target`, replacing what was there.
  void PutInPlace(const fs::path& target) {
    const InterruptsHeld held;
    if (temp_.empty()) {
      if (LinkTo(target)) {
        if (!fd_.Close()) Fail("close failed");
        return;
      }
      if (errno != EEXIST) Fail("cannot put it in place");
      // A file is there: the new one gets a name of its own first, then replaces it in one step.
      temp_ = TemporaryName(folder_);
      while (!LinkTo(temp_)) {
        if (errno != EEXIST) Fail("cannot put it in place");
        temp_ = TemporaryName(folder_);
      }
      SetUnfinishedName(temp_);
    }
    if (!fd_.Close()) Fail("close failed");
    if (::rename(temp_.c_str(), target.c_str()) != 0) Fail("cannot put it in place");
    temp_.clear();
    SetUnfinishedName({});
  }

 private:
  // Created readable by its owner only; its mode is set before it is complete.
  static constexpr mode_t kPrivateMode = 0600;

  // Gives the nameless file a name; false (errno set) when it cannot. Its /proc name works for
  // every user (linking the descriptor itself needs a privilege).
  bool LinkTo(const fs::path& name) const {
    return ::linkat(AT_FDCWD, ProcName().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  std::string ProcName() const { return "/proc/self/fd/" + std::to_string(fd_.get()); }

  void Discard() {
    if (temp_.empty()) return;
    const InterruptsHeld held;
    ::unlink(temp_.c_str());
    temp_.clear();
    SetUnfinishedName({});
  }

  std::string path_;
  fs::path folder_;
  Fd fd_;
  std::string temp_;  // its name while it has one of its own
};

}  // namespace

// A file's new content, written and its writeback started at once, until it is synced and
// takes its target's name; removed if it never does.
class StagedFile {
 public:
  StagedFile(const std::string& path, const fs::path& target, const struct stat* existing,
             const std::vector<std::uint8_t>& bytes)
      : target_(target),
        folder_(target.parent_path().empty() ? fs::path(".") : target.parent_path()),
        file_(path, folder_) {
    mode_t mode = 0;
    if (existing != nullptr) {
      mode = existing->st_mode & 07777;
      // Keep the owner where we may (as root); otherwise the file becomes ours, as any rewrite.
      if (::fchown(file_.fd(), existing->st_uid, existing->st_gid) != 0 && errno != EPERM) {
        file_.Fail("cannot keep its owner");
      }
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (!WriteAll(file_.fd(), bytes)) file_.Fail("write failed");
    if (::fchmod(file_.fd(), mode) != 0) file_.Fail("cannot set its mode");
    // Only a hint, so that the sync finds the data on its way: where the file system ignores
    // it, the sync writes it all.
    ::sync_file_range(file_.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  const fs::path& Folder() const { return folder_; }
  bool HasName() const { return file_.HasName(); }

  // Syncs the file, then gives it the target's name.
  void PutInPlace() {
    if (::fsync(file_.fd()) != 0) file_.Fail("sync failed");
    file_.PutInPlace(target_);
  }

 private:
  fs::path target_;
  fs::path folder_;
  UnfinishedFile file_;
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

void RefuseDeviceNames(const std::string&) {}

void RemoveUnfinishedOutput() noexcept {
  if (unfinished_name[0] != '\0') ::unlink(unfinished_name.data());
}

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
  // Its folder is not synced: the name reaches the disk with the file system's next commit, and
  // whenever it does, the file behind it is whole. A second wait for the disk would double what
  // one render costs.
  Stage(path, where, bytes)->PutInPlace();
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
    // A file under a temporary name is put in place at once: the interrupt handler knows of one
    // such name only.
    if (staged_.size() == kFilesSyncedTogether || staged_.back()->HasName()) PutStagedInPlace();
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
