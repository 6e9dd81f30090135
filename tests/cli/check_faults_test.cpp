// SPDX-License-Identifier: MIT
// lunt-tones check stopped midway: by Ctrl-C, and by its sound server paused (SIGSTOP). Each time
// it ends promptly, with the results it has and the summary so far.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "check_e2e.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Ctrl-C is seen within a capture block (0.1 s) and a chunk of playback (0.128 s); the rest is
// the devices' closing on a loaded machine.
constexpr Seconds kInterruptBound{1.5};
// A paused server: the capture gives up after 2.5 s without input, and the playback side's
// request on the paused server ends within its own bound of the pause (3 s); a second more for
// a loaded machine.
constexpr Seconds kPausedServerBound{4.5};
// Long enough for some signals to have been judged.
constexpr auto kRunBeforeTheStop = 6s;

const std::vector<std::string> kEndlessRun = {LUNT_TONES, "check", "lunt",  "code:1", "key:7",
                                              "--repeat", "0",     "--gap", "0.3"};

// lunt-tones running in the background, its standard output and error going to files.
class Background {
 public:
  explicit Background(const std::vector<std::string>& words)
      : folder_(std::filesystem::temp_directory_path() /
                ("lunt-check-" + std::to_string(::getpid()) + "-" + test::CurrentTestName())) {
    std::filesystem::create_directories(folder_);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (folder_ / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, (folder_ / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    started_ = posix_spawn(&pid_, words[0].c_str(), &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Background() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(folder_);
  }
  bool Started() const { return started_; }
  void Signal(int sig) const { ::kill(pid_, sig); }
  // The exit status; -1 when it ended by a signal.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() const { return Read("out"); }
  std::string Err() const { return Read("err"); }

 private:
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path folder_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool waited_ = false;
};

// The results before the summary are whole lines for signals 1, 2, ... in order, and the summary
// counts them.
void ExpectResultsSoFar(const std::string& out, const std::string& stopped_by) {
  const std::vector<std::string> lines = test::TextLines(out);
  ASSERT_GE(lines.size(), 2u) << "no signal judged before the stop: " << out;
  const std::size_t judged = lines.size() - 1;
  for (std::size_t i = 0; i < judged; ++i) {
    EXPECT_EQ(lines[i].rfind(std::to_string(i + 1) + "\tlunt\t", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find("\theard right\t"), std::string::npos) << lines[i];
  }
  const std::string summary = "ЛУНТ: " + std::to_string(judged) + "/" + std::to_string(judged) +
                              " heard right, mean delay ";
  EXPECT_EQ(lines.back().rfind(summary, 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("; so far, stopped by " + stopped_by), std::string::npos)
      << lines.back();
  EXPECT_EQ(out.back(), '\n');
}

class CheckStopped : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started()) << "the private audio server did not start";
    setenv("PULSE_SOURCE", test::kMonitor, 1);
  }
  test::PrivateAudioServer server{test::CurrentTestName()};
};

TEST_F(CheckStopped, CtrlCEndsTheRunAtOnceWithTheSummarySoFar) {
  Background check(kEndlessRun);
  ASSERT_TRUE(check.Started());
  std::this_thread::sleep_for(kRunBeforeTheStop);
  const auto stopped_at = Clock::now();
  check.Signal(SIGINT);
  EXPECT_EQ(check.Wait(), 130);
  EXPECT_LT(Seconds(Clock::now() - stopped_at), kInterruptBound);
  EXPECT_EQ(check.Err(), "");
  ExpectResultsSoFar(check.Out(), "Ctrl-C");
}

TEST_F(CheckStopped, PausedServerEndsTheRunWithinTheBoundWithTheSummarySoFar) {
  Background check(kEndlessRun);
  ASSERT_TRUE(check.Started());
  std::this_thread::sleep_for(kRunBeforeTheStop);
  const auto paused_at = Clock::now();
  server.Pause();
  EXPECT_EQ(check.Wait(), 1);
  EXPECT_LT(Seconds(Clock::now() - paused_at), kPausedServerBound);
  server.Resume();
  const std::string err = check.Err();
  EXPECT_EQ(test::Lines(err), 1) << err;
  EXPECT_EQ(err.rfind("lunt-tones: ", 0), 0u) << err;
  ExpectResultsSoFar(check.Out(), "a device failure");
}

}  // namespace
}  // namespace lunt
