// SPDX-License-Identifier: MIT
// Runs two commands alternately, the same number of times each after a warm-up, and prints the
// medians of their wall time, CPU time (user and system, with every process they waited for)
// and context switches, and the ratio of the first to the second for each. Alternating runs
// and medians keep the noise of a shared machine out of the ratio.
//   compare_runs [--runs N] NAME_A -- COMMAND_A... -- NAME_B -- COMMAND_B...
// "{n}" in an argument becomes the run's number, for commands that need a fresh place each run.
// The commands' output goes to /dev/null; one that fails stops the comparison (exit 1).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs before the measured ones, to fill the page cache and settle the CPU's clock.
constexpr int kWarmUpRuns = 3;
constexpr int kDefaultRuns = 41;

struct Measured {
  double wall_ms = 0;
  double cpu_ms = 0;
  double switches = 0;
};

struct Contender {
  std::string name;
  std::vector<std::string> command;
  std::vector<Measured> runs;
};

std::vector<std::string> WithRunNumber(const std::vector<std::string>& command, int run) {
  std::vector<std::string> out;
  for (std::string arg : command) {
    for (std::size_t at = arg.find("{n}"); at != std::string::npos; at = arg.find("{n}")) {
      arg.replace(at, 3, std::to_string(run));
    }
    out.push_back(arg);
  }
  return out;
}

double Ms(const timeval& t) {
  return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

Measured RunOnce(const Contender& c, int run) {
  std::vector<std::string> args = WithRunNumber(c.command, run);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "compare_runs: cannot start %s: %s\n", argv[0], std::strerror(spawned));
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "compare_runs: %s failed (status %d)\n", c.name.c_str(), status);
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(),
          Ms(usage.ru_utime) + Ms(usage.ru_stime),
          static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw)};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Measured Medians(const std::vector<Measured>& runs) {
  std::vector<double> wall, cpu, switches;
  for (const Measured& m : runs) {
    wall.push_back(m.wall_ms);
    cpu.push_back(m.cpu_ms);
    switches.push_back(m.switches);
  }
  return {Median(wall), Median(cpu), Median(switches)};
}

double Ratio(double a, double b) {
  return b > 0 ? a / b : 0;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: compare_runs [--runs N] NAME_A -- COMMAND_A... -- NAME_B -- "
               "COMMAND_B...\n");
  std::exit(2);
}

// NAME -- COMMAND... up to the next "--" (or the end).
Contender ParseContender(char**& at, char** end) {
  if (at + 2 > end || std::strcmp(at[1], "--") != 0) Usage();
  Contender c{at[0], {}, {}};
  for (at += 2; at < end && std::strcmp(*at, "--") != 0; ++at) c.command.emplace_back(*at);
  if (c.command.empty()) Usage();
  if (at < end) ++at;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  char** at = argv + 1;
  char** const end = argv + argc;
  int runs = kDefaultRuns;
  if (at + 1 < end && std::strcmp(*at, "--runs") == 0) {
    runs = std::atoi(at[1]);
    if (runs < 1) Usage();
    at += 2;
  }
  Contender a = ParseContender(at, end);
  Contender b = ParseContender(at, end);
  if (at != end) Usage();
  for (int run = 0; run < kWarmUpRuns + runs; ++run) {
    // Alternate which goes first, so that neither always runs on a cache the other warmed.
    Contender& first = run % 2 == 0 ? a : b;
    Contender& second = run % 2 == 0 ? b : a;
    const Measured m1 = RunOnce(first, run);
    const Measured m2 = RunOnce(second, run);
    if (run < kWarmUpRuns) continue;
    first.runs.push_back(m1);
    second.runs.push_back(m2);
  }
  const Measured ma = Medians(a.runs);
  const Measured mb = Medians(b.runs);
  const std::size_t width = std::max({a.name.size(), b.name.size(), std::size_t{5}});
  for (const auto& [name, m] : {std::pair{a.name, ma}, std::pair{b.name, mb}}) {
    std::printf("%-*s  wall %9.3f ms  cpu %9.3f ms  switches %7.0f\n", static_cast<int>(width),
                name.c_str(), m.wall_ms, m.cpu_ms, m.switches);
  }
  std::printf("%-*s  wall %9.3f     cpu %9.3f     switches %7.2f   (medians of %d runs each)\n",
              static_cast<int>(width), "ratio", Ratio(ma.wall_ms, mb.wall_ms),
              Ratio(ma.cpu_ms, mb.cpu_ms), Ratio(ma.switches, mb.switches), runs);
  return 0;
}
