#pragma once

#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "captured_audio.hpp"

// A private audio server of a test's own (see audio_server.sh), which the test may pause, kill
// and start again without disturbing any other test. Clients of this process and its children
// are pointed at it, with their own home folder for the audio library's files.
namespace lunt::test {

class PrivateAudioServer {
 public:
  explicit PrivateAudioServer(const std::string& name)
      : dir_(std::filesystem::path(LUNT_TEST_SCRATCH) / ("server-" + name)) {
    started_ = Start();
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
  }
  ~PrivateAudioServer() {
    Signal(SIGCONT);
    Script("stop");
    std::filesystem::remove_all(dir_);
  }
  PrivateAudioServer(const PrivateAudioServer&) = delete;
  PrivateAudioServer& operator=(const PrivateAudioServer&) = delete;

  bool Started() const { return started_; }
  // Starts it (again): a fresh server with an empty capture file.
  bool Start() { return Script("start"); }
  void Pause() { Signal(SIGSTOP); }
  void Resume() { Signal(SIGCONT); }
  void Kill() { Signal(SIGKILL); }

  CapturedAudio Capture() const { return CapturedAudio(dir_.string()); }

 private:
  bool Script(const std::string& command) const {
    const std::string line = std::string("'") + LUNT_AUDIO_SERVER_SCRIPT + "' " + command + " '" +
                             dir_.string() + "' >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }
  void Signal(int sig) const {
    std::ifstream pid_file(dir_ / "pulseaudio.pid");
    pid_t pid = 0;
    if (pid_file >> pid && pid > 0) ::kill(pid, sig);
  }

  std::filesystem::path dir_;
  bool started_ = false;
};

}  // namespace lunt::test
