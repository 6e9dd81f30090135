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

// The temporary file's name is short, so that a target name at the file system's limit works.
void ReplaceFile(const std::string& path, const fs::path& target, const struct stat* existing,
                 const std::vector<std::uint8_t>& bytes, FolderSyncs* folder_syncs) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temp = (folder / ".lunt-XXXXXX").string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) Fail(path, "cannot create a file in its folder", errno);
  const auto fail = [&](const char* what) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(path, what, err);
  };
  mode_t mode = 0;
  if (existing != nullptr) {
    mode = existing->st_mode & 07777;
    // Keep the owner where we may (as root); otherwise the file becomes ours, as any rewrite.
    if (::fchown(fd.get(), existing->st_uid, existing->st_gid) != 0 && errno != EPERM) {
      fail("cannot keep its owner");
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (!WriteAll(fd.get(), bytes)) fail("write failed");
  if (::fchmod(fd.get(), mode) != 0) fail("cannot set its mode");
  if (::fsync(fd.get()) != 0) fail("sync failed");
  if (!fd.Close()) fail("close failed");
  if (::rename(temp.c_str(), target.c_str()) != 0) fail("cannot put it in place");
  if (folder_syncs != nullptr) {
    folder_syncs->Note(folder);
  } else {
    SyncFolder(folder);
  }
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
                     OutputKind kind, FolderSyncs* folder_syncs) {
  if (path.empty()) throw BadOutputPath("the output file name is empty");
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw BadOutputPath(Quoted(path) + " is a folder, not a file");
    std::error_code ec;
    const fs::path resolved = fs::canonical(path, ec);
    if (!S_ISREG(st.st_mode) || ec || IsDescriptorPath(path, resolved)) {
      WriteInPlace(path, bytes, kind, S_ISREG(st.st_mode));
      return;
    }
    ReplaceFile(path, resolved, &st, bytes, folder_syncs);
    return;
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
  ReplaceFile(path, target, nullptr, bytes, folder_syncs);
}

}  // namespace lunt
