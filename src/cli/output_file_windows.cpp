// SPDX-License-Identifier: MIT
// Output files on Windows: a file is written through a temporary file beside it, flushed to disk
// and moved over it; the null device (NUL, or a \\.\ device path) is written in place. Every
// path goes to the system in UTF-16 and in its \\?\ form, so that neither its characters nor its
// length (past MAX_PATH) are lost on the way.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "output_file.hpp"
#include "quoted.hpp"
#include "utf8_path.hpp"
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
  throw OutputFailed("cannot write " + QuotedPath(path) + ": " + what + ": " + SystemMessage(err));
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

bool EqualsAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x) == y;
         });
}

// The names Windows gives to devices in every folder, whatever follows the first dot ("aux.wav"
// is the device AUX): a file cannot have them.
bool IsDeviceName(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == ':')) stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  if (std::any_of(kPlain.begin(), kPlain.end(), [&](auto n) { return EqualsAscii(stem, n); })) {
    return true;
  }
  // COM0..COM9 and LPT0..LPT9, and with a superscript 1, 2 or 3 (in UTF-8).
  static constexpr std::array<std::string_view, 13> kNumbers = {
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00b9", "\u00b2", "\u00b3"};
  if (stem.size() < 4) return false;
  const std::string_view prefix = stem.substr(0, 3);
  const std::string_view number = stem.substr(3);
  return (EqualsAscii(prefix, "COM") || EqualsAscii(prefix, "LPT")) &&
         std::find(kNumbers.begin(), kNumbers.end(), number) != kNumbers.end();
}

// The null device as it is usually given: written into like /dev/null on Linux.
bool IsNullDevice(const std::string& path) {
  return EqualsAscii(path, "NUL");
}

// \\.\NAME and \\?\PATH name what they name literally: no part of them is taken for a device.
bool IsLiteralPath(const std::string& path) {
  return path.size() >= 4 && (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/') && (path[2] == '.' || path[2] == '?') &&
         (path[3] == '\\' || path[3] == '/');
}

// The path made whole as Windows makes it (from the current folder, "/" as "\\", "." and ".."
// resolved, trailing dots and spaces dropped), at any length.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return path;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // the size it needs, with its final null
  }
}

// The full path in the \\?\ form, which takes any length, and every name as it is: so it is
// made whole first, as the system would have made it.
std::wstring ExtendedPath(const fs::path& path) {
  const std::wstring absolute = FullPath(path.wstring());
  if (absolute.rfind(L"\\\\?\\", 0) == 0 || absolute.rfind(L"\\\\.\\", 0) == 0) return absolute;
  if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

// The temporary file being written, for RemoveUnfinishedOutput (which runs on the console's
// handler thread).
std::mutex unfinished_mutex;
std::wstring unfinished_name;

void NoteUnfinished(const std::wstring& name) {
  const std::lock_guard lock(unfinished_mutex);
  unfinished_name = name;
}

// A new file beside the target, opened for writing; others may still delete or rename it, so
// that it can go while it is open. Its name is the target's folder's and any length.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& path, const std::wstring& folder) : path_(path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      name_ = folder + L"\\lnt" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64()) + L".tmp";
      NoteUnfinished(name_);
      handle_.emplace(CreateFileW(name_.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      if (handle_->get() != INVALID_HANDLE_VALUE) return;
      const DWORD err = GetLastError();
      NoteUnfinished({});
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
        Fail(path_, "cannot create a file in its folder", err);
      }
    }
    Fail(path_, "cannot create a file in its folder", ERROR_FILE_EXISTS);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Whatever has not been put in place goes.
  ~TemporaryFile() {
    if (handle_) {
      FILE_DISPOSITION_INFO gone{TRUE};
      SetFileInformationByHandle(handle_->get(), FileDispositionInfo, &gone, sizeof gone);
      handle_.reset();
    }
    if (!placed_) DeleteFileW(name_.c_str());
    NoteUnfinished({});
  }

  void Write(const std::vector<std::uint8_t>& bytes) {
    if (!WriteAll(handle_->get(), bytes)) Fail(path_, "write failed", GetLastError());
    if (FlushFileBuffers(handle_->get()) == 0) Fail(path_, "sync failed", GetLastError());
    const bool closed = handle_->Close();
    const DWORD err = GetLastError();
    handle_.reset();
    if (!closed) Fail(path_, "close failed", err);
  }

  void PutInPlace(const std::wstring& target) {
    if (MoveFileExW(name_.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      Fail(path_, "cannot put it in place", GetLastError());
    }
    placed_ = true;
  }

 private:
  // Names taken by others (or left by a program that was killed) are passed over this often.
  static constexpr int kNameAttempts = 16;

  std::string path_;
  std::wstring name_;
  std::optional<Handle> handle_;
  bool placed_ = false;
};

void WriteInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  Handle h(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) Fail(path, "cannot open it", GetLastError());
  if (!WriteAll(h.get(), bytes)) Fail(path, "write failed", GetLastError());
  if (!h.Close()) Fail(path, "close failed", GetLastError());
}

}  // namespace

void RefuseDeviceNames(const std::string& path) {
  if (IsNullDevice(path) || IsLiteralPath(path)) return;
  for (const fs::path& part : PathFromUtf8(path).relative_path()) {
    const std::string name = Utf8FromPath(part);
    if (IsDeviceName(name)) {
      throw BadOutputPath("cannot write " + QuotedPath(path) + ": " + Quoted(name) +
                          " is the name of a device on Windows, not of a file");
    }
  }
}

void RemoveUnfinishedOutput() noexcept {
  const std::lock_guard lock(unfinished_mutex);
  if (!unfinished_name.empty()) DeleteFileW(unfinished_name.c_str());
}

void WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     OutputKind kind) {
  (void)kind;  // a WAV goes to a terminal only through standard output
  if (path.empty()) throw BadOutputPath("the output file name is empty");
  RefuseDeviceNames(path);
  if (IsNullDevice(path) || path.rfind("\\\\.\\", 0) == 0) {
    WriteInPlace(path, bytes);
    return;
  }
  const fs::path given = PathFromUtf8(path);
  const std::wstring target = ExtendedPath(given);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw BadOutputPath(QuotedPath(path) + " is a folder, not a file");
  }
  // The folder without a final backslash ("\\?\C:" for a file at the root of the drive).
  std::wstring folder = fs::path(target).parent_path().wstring();
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const DWORD folder_attributes = GetFileAttributesW((folder + L"\\").c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES ||
      (folder_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const fs::path shown = given.parent_path().empty() ? fs::path(".") : given.parent_path();
    throw BadOutputPath("cannot write " + QuotedPath(path) + ": the folder " +
                        QuotedPath(Utf8FromPath(shown)) + " does not exist");
  }
  TemporaryFile temporary(path, folder);
  temporary.Write(bytes);
  temporary.PutInPlace(target);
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
