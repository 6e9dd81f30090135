// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Starts a command, signals it while it runs, and tells how it ended and how soon.
namespace lunt::test {

struct Interrupted {
  int status = -1;  // the exit status; -1 when a signal ended it, or it did not end at all
  bool ended = false;
  std::chrono::duration<double> to_end{};  // from the signal to its end
  std::string out;
  std::string err;
};

// How long a command that ignores the signal is given before it is killed: far beyond any stop.
inline constexpr auto kGivenUp = std::chrono::seconds(10);

// Whether the process has a handler of the signal (its SigCgt mask in /proc).
inline bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return ((mask >> (signal - 1)) & 1U) != 0;
  }
  return false;
}

// What the command's standard input is: a descriptor the caller keeps open, /dev/null, or none.
inline constexpr int kNullInput = -1;
inline constexpr int kClosedInput = -2;

// Runs `words` with `input` as its standard input, waits until it handles the signal (if it can
// be handled) and `ready` holds, then `running` more, and sends `signal`. With `output_unread`
// its standard output is a pipe nobody reads, so that a long output waits.
inline Interrupted InterruptWhileRunning(const std::vector<std::string>& words, int input,
                                         std::chrono::duration<double> running, int signal,
                                         const std::filesystem::path& scratch,
                                         bool output_unread = false,
                                         const std::function<bool()>& ready = {}) {
  const std::filesystem::path out = scratch / "interrupted.out";
  const std::filesystem::path err = scratch / "interrupted.err";
  int unread[2] = {-1, -1};
  if (output_unread && ::pipe(unread) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    if (input == kClosedInput) {
      ::close(STDIN_FILENO);
    } else {
      const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
      ::dup2(in, STDIN_FILENO);
    }
    const int o =
        output_unread ? unread[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (output_unread) ::close(unread[1]);
  // However slow the start on a busy machine, the signal comes once the command is ready for it.
  const auto started = std::chrono::steady_clock::now();
  const auto has_ended = [child] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
  };
  const auto is_ready = [&] {
    return (signal == SIGKILL || Catches(child, signal)) && (!ready || ready());
  };
  while (!is_ready() && !has_ended() && std::chrono::steady_clock::now() - started < kGivenUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(running);
  ::kill(child, signal);
  const auto sent = std::chrono::steady_clock::now();
  Interrupted result;
  int status = 0;
  while (std::chrono::steady_clock::now() - sent < kGivenUp) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      result.ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.to_end = std::chrono::steady_clock::now() - sent;
  if (!result.ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  if (output_unread) ::close(unread[0]);
  if (result.ended && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  const auto text = [](const std::filesystem::path& p) {
    std::stringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
  };
  if (!output_unread) result.out = text(out);
  result.err = text(err);
  return result;
}

}  // namespace lunt::test
