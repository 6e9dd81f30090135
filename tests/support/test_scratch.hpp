// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Every test process gets a scratch folder of its own, made fresh in the temporary folder it was
// given and removed at its end, whatever way it ends: TMPDIR points into it, so every file a test
// or a command it starts makes there goes with it, and it holds the process's home and config
// folders, whatever HOME says (unset, or a folder nobody may write, as package builders run): the
// audio library's cookie and the window's settings never touch the user's files.
//
// A process killed outright (CTest's timeout sends SIGKILL; a sanitizer aborts) runs no
// destructor, so a watcher forked at the start removes the folder once the process is gone,
// stopping first any private audio server a test left running in it.
namespace lunt::test {

namespace scratch_detail {

// The pid files audio_server.sh writes into a server's folder, one for each process it starts.
inline bool IsServerPidFile(const std::filesystem::path& p) {
  const std::string name = p.filename().string();
  return name == "pulseaudio.pid" || name == "reader.pid" || name == "channel.pid";
}

// Whether process `pid` was started for the server whose folder is `folder` (its environment
// names that folder as its runtime folder): a pid that has since been reused is left alone.
inline bool RunsFor(pid_t pid, const std::filesystem::path& folder) {
  std::ifstream environ_file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string env{std::istreambuf_iterator<char>(environ_file),
                        std::istreambuf_iterator<char>()};
  return env.find(std::string("XDG_RUNTIME_DIR=") + folder.string() + '\0') != std::string::npos;
}

// Kills what the private audio servers left in `dir` still run; a server that was paused is
// killed as well.
inline void StopServersLeftIn(const std::filesystem::path& dir) {
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (!IsServerPidFile(it->path())) continue;
    std::ifstream pid_file(it->path());
    pid_t pid = 0;
    if (pid_file >> pid && pid > 0 && RunsFor(pid, it->path().parent_path())) ::kill(pid, SIGKILL);
  }
}

inline void RemoveAll(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  StopServersLeftIn(dir);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Starts the watcher: it waits until every holder of the pipe's write end (the process, and any
// child forked without exec) has gone, then removes `dir`. CTest's timeout kills the test with
// SIGKILL together with every process descended from it, so the watcher is no descendant: it
// is forked twice, its parent ending at once; in a session of its own and deaf to the signals a
// terminal sends the whole group, it outlives the process it watches.
inline void WatchAndRemove(const std::filesystem::path& dir) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t middle = ::fork();
  if (middle != 0) {
    ::close(ends[0]);  // the write end stays open until this process is gone
    if (middle > 0) ::waitpid(middle, nullptr, 0);
    return;
  }
  ::close(ends[1]);
  ::setsid();
  if (::fork() != 0) ::_exit(0);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  const int null = ::open("/dev/null", O_RDWR);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
  char byte = 0;
  while (::read(ends[0], &byte, 1) != 0 && errno == EINTR) {
  }
  RemoveAll(dir);
  ::_exit(0);
}

}  // namespace scratch_detail

class TestScratch {
 public:
  TestScratch() : dir_(NewFolder()) {
    if (dir_.empty()) {
      std::perror("cannot make the test's scratch folder");
      std::exit(1);
    }
    scratch_detail::WatchAndRemove(dir_);
    const std::filesystem::path home = dir_ / "home";
    std::filesystem::create_directories(home / ".config");
    setenv("TMPDIR", dir_.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  }
  ~TestScratch() { scratch_detail::RemoveAll(dir_); }
  TestScratch(const TestScratch&) = delete;
  TestScratch& operator=(const TestScratch&) = delete;

 private:
  // Short: the private audio servers' socket paths in it must fit a Unix socket address.
  static std::filesystem::path NewFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lunt-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
  }

  std::filesystem::path dir_;
};

}  // namespace lunt::test
