// SPDX-License-Identifier: MIT
// Output files on Windows: a new or regular file is written through a temporary file beside
// it, flushed to disk and moved over it; a device (NUL, CON) is written in place.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "output_file.hpp"
#include "quoted.hpp"
#include "windows_text.hpp"

namespace lunt {
namespace {

namespace fs = std::filesystem;

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool Close() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what, DWORD err) {
  throw OutputFailed("cannot write " + Quoted(path) + ": " + what + ": " + SystemMessage(err));
}

bool WriteAll(HANDLE h, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (WriteFile(h, bytes.data() + done, chunk, &n, nullptr) == 0 || n == 0) return false;
    done += n;
  }
  return true;
}

void WriteInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  Handle h(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) Fail(path, "cannot open it", GetLastError());
  if (!WriteAll(h.get(), bytes)) Fail(path, "write failed", GetLastError());
  if (!h.Close()) Fail(path, "close failed", GetLastError());
}

void ReplaceFile(const std::string& path, const fs::path& target,
                 const std::vector<std::uint8_t>& bytes) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  wchar_t temp[MAX_PATH + 1] = {};
  if (GetTempFileNameW(folder.wstring().c_str(), L"lnt", 0, temp) == 0) {
    Fail(path, "cannot create a file in its folder", GetLastError());
  }
  const auto fail = [&](const char* what) {
    const DWORD err = GetLastError();
    DeleteFileW(temp);
    Fail(path, what, err);
  };
  Handle h(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) fail("cannot create a file in its folder");
  if (!WriteAll(h.get(), bytes)) fail("write failed");
  if (FlushFileBuffers(h.get()) == 0) fail("sync failed");
  if (!h.Close()) fail("close failed");
  if (MoveFileExW(temp, target.wstring().c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    fail("cannot put it in place");
  }
}

}  // namespace

void WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     OutputKind kind) {
  (void)kind;  // a WAV goes to a terminal only through standard output
  if (path.empty()) throw BadOutputPath("the output file name is empty");
  const fs::path target(Wide(path));
  const DWORD attributes = GetFileAttributesW(target.wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw BadOutputPath(Quoted(path) + " is a folder, not a file");
    }
  }
  std::error_code ec;
  const bool device = attributes != INVALID_FILE_ATTRIBUTES && !fs::is_regular_file(target, ec);
  if (device) {
    WriteInPlace(path, bytes);
    return;
  }
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!fs::is_directory(folder, ec)) {
    throw BadOutputPath("cannot write " + Quoted(path) + ": the folder " +
                        Quoted(Utf8(folder.wstring())) + " does not exist");
  }
  ReplaceFile(path, target, bytes);
}

// Each file is written through as WriteOutputFile writes it (MoveFileExW writes the folder's
// entry through too): nothing is left for the end.
class StagedFile {};
OutputBatch::OutputBatch() = default;
OutputBatch::~OutputBatch() = default;

void OutputBatch::Write(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        OutputKind kind) {
  WriteOutputFile(path, bytes, kind);
}

void OutputBatch::NoteFolder(const std::string&) {}
void OutputBatch::Finish() {}

}  // namespace lunt
