// SPDX-License-Identifier: MIT
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Runs a command line through the shell as a user would, collecting its standard output, its
// standard error, its exit status and how long it took.
namespace lunt::test {

struct Outcome {
  int status;  // the exit status; -1 when killed by a signal
  std::string out;
  std::string err;
  std::chrono::duration<double> took{};
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string CommandLine(const std::vector<std::string>& words) {
  std::string cmd;
  for (const auto& w : words) cmd += (cmd.empty() ? "" : " ") + ShellQuote(w);
  return cmd;
}

// `redirect` is appended to the command line as it stands (e.g. ">/dev/full").
inline Outcome RunShell(const std::string& cmd, const std::string& redirect = {}) {
  static int counter = 0;
  const std::filesystem::path err_file =
      std::filesystem::temp_directory_path() /
      ("lunt-test-err-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  const std::string line = "{ " + cmd + " " + redirect + "; } 2>" + ShellQuote(err_file.string());
  const auto started = std::chrono::steady_clock::now();
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  std::array<char, 65536> buf{};
  std::size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int status = pclose(pipe);
  const auto took = std::chrono::steady_clock::now() - started;
  std::ifstream e(err_file);
  std::stringstream err;
  err << e.rdbuf();
  std::filesystem::remove(err_file);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err.str(), took};
}

inline Outcome Run(const std::vector<std::string>& words, const std::string& redirect = {}) {
  return RunShell(CommandLine(words), redirect);
}

// A file's bytes, as a command wrote them.
inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int Lines(const std::string& text) {
  int n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

// What a command writes first when it is fed `input` and its input then stays open for
// `held_seconds` more, and when: a command that holds its lines until the input ends writes none
// before that.
struct FirstLine {
  int status;
  std::string err;
  std::string line;
  long milliseconds = 0;  // from the start of the input
};

inline FirstLine FirstLineWhileInputIsHeldOpen(const std::filesystem::path& input,
                                               const std::vector<std::string>& command,
                                               int held_seconds) {
  const Outcome r = RunShell(
      "start=$(date +%s%N); { cat " + ShellQuote(input.string()) + "; sleep " +
      std::to_string(held_seconds) + "; } | " + CommandLine(command) +
      " | { IFS= read -r line; echo \"$line\"; echo $(( ($(date +%s%N) - start) / 1000000 )); "
      "cat >/dev/null; }");
  FirstLine first{r.status, r.err, {}, 0};
  std::istringstream out(r.out);
  std::getline(out, first.line);
  out >> first.milliseconds;
  return first;
}

}  // namespace lunt::test
