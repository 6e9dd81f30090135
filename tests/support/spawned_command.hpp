// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shell_command.hpp"

extern char** environ;

// A command started without a shell, so that a signal sent to it reaches the program itself,
// as Ctrl-C in a terminal does; its standard output and error go to files of its own.
namespace lunt::test {

class SpawnedCommand {
 public:
  explicit SpawnedCommand(const std::vector<std::string>& words)
      : out_(Scratch("out")), err_(Scratch("err")) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    started_ = std::chrono::steady_clock::now();
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~SpawnedCommand() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(out_);
    std::filesystem::remove(err_);
  }
  SpawnedCommand(const SpawnedCommand&) = delete;
  SpawnedCommand& operator=(const SpawnedCommand&) = delete;

  bool Started() const { return pid_ > 0; }
  // Whether it is still running (reaps it when it has ended).
  bool Running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &status_, WNOHANG) != pid_) return true;
    pid_ = 0;
    ended_ = std::chrono::steady_clock::now();
    return false;
  }
  void Signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  // Waits for the end; `took` is the time from the start.
  Outcome Wait() {
    if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) {
      pid_ = 0;
      ended_ = std::chrono::steady_clock::now();
    }
    return {WIFEXITED(status_) ? WEXITSTATUS(status_) : -1, Text(out_), Text(err_),
            ended_ - started_};
  }
  std::string ErrorSoFar() const { return Text(err_); }
  std::string OutputSoFar() const { return Text(out_); }

 private:
  static std::filesystem::path Scratch(const std::string& what) {
    static int counter = 0;
    return std::filesystem::temp_directory_path() / ("lunt-spawned-" + std::to_string(::getpid()) +
                                                     "-" + std::to_string(++counter) + "." + what);
  }
  static std::string Text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path out_, err_;
  pid_t pid_ = 0;
  int status_ = 0;
  std::chrono::steady_clock::time_point started_, ended_;
};

// How a spawned command ended after `stop` (a signal sent to it, its sound server paused or
// killed), and how long after `stop` it ended.
struct StoppedCommand {
  Outcome outcome;
  std::chrono::duration<double> after_stop{};
};
inline StoppedCommand WaitAfter(SpawnedCommand& command, const std::function<void()>& stop) {
  const auto stopped_at = std::chrono::steady_clock::now();
  stop();
  Outcome outcome = command.Wait();
  return {std::move(outcome), std::chrono::steady_clock::now() - stopped_at};
}

}  // namespace lunt::test
