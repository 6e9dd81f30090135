// SPDX-License-Identifier: MIT
#include "sound_input.hpp"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "quoted.hpp"

namespace lunt::cli {
namespace {

// Frames a sound file is read in: half a second at 8000 Hz, so that calls in a WAV file arriving
// through a pipe (which libsndfile reads until the block is full) are reported soon.
constexpr std::size_t kBlockFrames = 4096;
// Bytes raw input is read in, at most: twice what a pipe holds by default, so that each read
// empties the pipe (a read returns what has arrived, so this adds no wait).
constexpr std::size_t kRawReadBytes = 128 * 1024;
// What a pipe on standard input is asked to hold (Linux's limit for every user): the program
// feeding it then runs longer between waits, and so does this one.
constexpr int kPipeBytes = 1024 * 1024;

// Standard input as a pipe of kPipeBytes; best effort, only fewer wakeups depend on it.
void EnlargePipe(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

std::string Described(const std::string& path) {
  return path == "-" ? std::string("standard input") : Quoted(path);
}

class SoundFileInput : public SoundInput {
 public:
  explicit SoundFileInput(const std::string& path) : name_(Described(path)) {
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UnreadableInput("cannot read " + name_ + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
      ::close(fd);
      throw UnreadableInput("cannot read " + name_ + ": it is a folder");
    }
    if (fd == STDIN_FILENO) EnlargePipe(fd);
    file_ = sf_open_fd(fd, SFM_READ, &info_, fd == STDIN_FILENO ? SF_FALSE : SF_TRUE);
    if (file_ == nullptr) {
      std::string reason = sf_strerror(nullptr);
      if (!reason.empty() && reason.back() == '.') reason.pop_back();
      if (fd != STDIN_FILENO) ::close(fd);
      throw UnreadableInput("cannot read " + name_ + " as sound: " + reason);
    }
    if (info_.channels < 1 || info_.samplerate < 1) {
      sf_close(file_);
      throw UnreadableInput("cannot read " + name_ + ": no samples in it");
    }
    frames_.resize(kBlockFrames * static_cast<std::size_t>(info_.channels));
  }
  ~SoundFileInput() override { sf_close(file_); }
  SoundFileInput(const SoundFileInput&) = delete;
  SoundFileInput& operator=(const SoundFileInput&) = delete;

  double Rate() const override { return info_.samplerate; }

  bool Read(std::vector<float>& block) override {
    const sf_count_t n = sf_readf_float(file_, frames_.data(), kBlockFrames);
    if (sf_error(file_) != SF_ERR_NO_ERROR) {
      throw UnreadableInput("cannot read " + name_ + ": " + sf_strerror(file_));
    }
    const auto channels = static_cast<std::size_t>(info_.channels);
    block.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < block.size(); ++i) {
      float sum = 0;
      for (std::size_t c = 0; c < channels; ++c) sum += frames_[i * channels + c];
      block[i] = sum / static_cast<float>(channels);
    }
    return n > 0;
  }

 private:
  std::string name_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  std::vector<float> frames_;
};

class RawInput : public SoundInput {
 public:
  RawInput(const std::string& path, double rate) : name_(Described(path)), rate_(rate) {
    if (path == "-") {
      fd_ = STDIN_FILENO;
      EnlargePipe(fd_);
    } else {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) throw UnreadableInput("cannot read " + name_ + ": " + std::strerror(errno));
      owned_ = true;
    }
  }
  ~RawInput() override {
    if (owned_) ::close(fd_);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

  double Rate() const override { return rate_; }

  bool Read(std::vector<float>& block) override {
    std::vector<unsigned char>& bytes = bytes_;
    std::size_t have = carry_ ? 1 : 0;
    if (carry_) bytes[0] = *carry_;
    carry_.reset();
    ssize_t n = 0;
    do {
      n = ::read(fd_, bytes.data() + have, bytes.size() - have);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw UnreadableInput("cannot read " + name_ + ": " + std::strerror(errno));
    have += static_cast<std::size_t>(n);
    // A sample split across two reads waits for its second byte; a last odd byte is not a
    // sample and is dropped.
    if (n > 0 && have % 2 == 1) carry_ = bytes[have - 1];
    block.resize(have / 2);
    for (std::size_t i = 0; i < block.size(); ++i) {
      const auto s = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      block[i] = static_cast<float>(s) / 32768.0f;
    }
    return n > 0;
  }

 private:
  std::string name_;
  double rate_;
  int fd_ = -1;
  bool owned_ = false;
  std::optional<unsigned char> carry_;
  std::vector<unsigned char> bytes_ = std::vector<unsigned char>(kRawReadBytes);
};

}  // namespace

std::unique_ptr<SoundInput> OpenSoundFile(const std::string& path) {
  return std::make_unique<SoundFileInput>(path);
}

std::unique_ptr<SoundInput> OpenRawSamples(const std::string& path, double rate) {
  return std::make_unique<RawInput>(path, rate);
}

}  // namespace lunt::cli
