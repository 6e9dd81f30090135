// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "captured_audio.hpp"

// A private audio server of a test's own (see audio_server.sh), which the test may pause, kill
// and start again without disturbing any other test. Clients of this process and its children
// are pointed at it, with their own home folder for the audio library's files.
namespace lunt::test {

// Bounds a user can count on (see the ALSA device): a paused server mid-play fails the request
// within 3 s of the pause, a server paused before the play within 3.5 s of the start.
inline constexpr std::chrono::duration<double> kMidPlayBound{3.0};
inline constexpr std::chrono::duration<double> kBeforeOpenBound{3.5};
// A server that is gone shows at the next write or delay query (0.1 s measured); a second leaves
// room for a loaded machine, and is well short of the player's wait bound.
inline constexpr std::chrono::duration<double> kGoneServerBound{1.0};

// Its sink: one that writes 8000 Hz mono into the capture file, a null sink at 44 100 Hz
// stereo whose monitor a recorder writes there, or the pipe sink heard through a sox channel by
// a source, pipesource (see audio_server.sh).
enum class ServerSink { kPipe, kRecordedNullSink, kImpairedChannel };

class PrivateAudioServer {
 public:
  // The folder is short and new: the server's socket path in it must stay within the 108 bytes
  // a Unix socket address holds, wherever the build tree is.
  // `channel`, for kImpairedChannel: "NOISE_VOLUME CENTS"; for kRecordedNullSink, optionally
  // "RATE CHANNELS" (44 100 Hz stereo without); as audio_server.sh takes them.
  explicit PrivateAudioServer(const std::string& name, ServerSink sink = ServerSink::kPipe,
                              std::string channel = {})
      : dir_(NewFolder(name)), sink_(sink), channel_(std::move(channel)) {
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
  bool Start() {
    switch (sink_) {
      case ServerSink::kRecordedNullSink:
        return Script("start", " null-sink " + channel_);
      case ServerSink::kImpairedChannel:
        return Script("start", " impaired " + channel_);
      case ServerSink::kPipe:
        break;
    }
    return Script("start");
  }
  void Pause() { Signal(SIGSTOP); }
  void Resume() { Signal(SIGCONT); }
  void Kill() { Signal(SIGKILL); }
  // Suspends its sink, as the server does while another program holds the sound card, or lets
  // it run again.
  bool SuspendSink(bool suspended) const {
    const std::string line =
        std::string("pactl suspend-sink pipesink ") + (suspended ? "1" : "0") + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }

  CapturedAudio Capture() const { return CapturedAudio(dir_.string()); }

 private:
  static std::filesystem::path NewFolder(const std::string& name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("lunt-" + name.substr(0, 12) + "-XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
  }
  bool Script(const std::string& command, const std::string& sink = {}) const {
    const std::string line = std::string("'") + LUNT_AUDIO_SERVER_SCRIPT + "' " + command + " '" +
                             dir_.string() + "'" + sink + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }
  void Signal(int sig) const {
    std::ifstream pid_file(dir_ / "pulseaudio.pid");
    pid_t pid = 0;
    if (pid_file >> pid && pid > 0) ::kill(pid, sig);
  }

  std::filesystem::path dir_;
  ServerSink sink_;
  std::string channel_;
  bool started_ = false;
};

}  // namespace lunt::test
