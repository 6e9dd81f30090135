// SPDX-License-Identifier: MIT
#include "alsa_capture.hpp"

#include <alsa/asoundlib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "alsa_pcm.hpp"
#include "quoted.hpp"

namespace lunt {
namespace {

// How long the capture thread sleeps in one wait for the device, so that it sees a stop soon.
constexpr int kPollMilliseconds = 100;
// How long the destructor waits for the capture thread to end.
constexpr auto kStopBound = std::chrono::milliseconds(500);
// Blocks held for a caller that is late; older ones are dropped (and reported as lost) beyond.
constexpr std::size_t kMaxQueuedBlocks = 100;  // at least 10 s: a block holds 100 ms or more

}  // namespace

struct AlsaCapture::Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Block> blocks;
  std::optional<std::string> failure;
  bool stop = false;
  bool ended = false;
  bool lost = false;

  void Fail(std::string text) {
    const std::scoped_lock hold(lock);
    failure = std::move(text);
    changed.notify_all();
  }
  bool Stopping() {
    const std::scoped_lock hold(lock);
    return stop;
  }
};

namespace {

// The samples still waiting in the device when a read returns were captured after its last one:
// that one was captured their duration ago.
std::chrono::steady_clock::time_point LastCaptured(snd_pcm_t* pcm, std::uint32_t rate) {
  const auto now = std::chrono::steady_clock::now();
  snd_pcm_sframes_t waiting = 0;
  if (snd_pcm_delay(pcm, &waiting) < 0 || waiting < 0) return now;
  return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(static_cast<double>(waiting) / rate));
}

void Capture(const std::shared_ptr<AlsaCapture::Shared>& shared, const std::string& name,
             std::uint32_t rate) {
  PcmFailure failure;
  const PcmHandle pcm = OpenCapturePcm(name, rate, failure);
  if (!pcm) return shared->Fail(failure.text);
  const std::string device = "audio device " + Quoted(name);
  if (const int err = snd_pcm_start(pcm.get()); err < 0) {
    return shared->Fail("cannot start " + device + ": " + PlainAlsaReason(err));
  }
  // Room for all the device holds: a wake that comes late takes everything that has arrived in
  // one read, instead of one read and one more wait per period.
  std::vector<std::int16_t> buffer(kCaptureBufferFrames);
  while (!shared->Stopping()) {
    const int ready = snd_pcm_wait(pcm.get(), kPollMilliseconds);
    snd_pcm_sframes_t n =
        ready < 0 ? ready : snd_pcm_readi(pcm.get(), buffer.data(), buffer.size());
    if (n == -EAGAIN || n == 0) continue;
    if (n == -EPIPE || n == -ESTRPIPE) {
      // An overrun: samples were lost; say so with the next block and go on.
      {
        const std::scoped_lock hold(shared->lock);
        shared->lost = true;
      }
      n = snd_pcm_recover(pcm.get(), static_cast<int>(n), 1);
      if (n >= 0) n = snd_pcm_start(pcm.get());
      if (n >= 0 || n == -EBADFD) continue;
    }
    if (n < 0) return shared->Fail(device + " failed: " + PlainAlsaReason(static_cast<int>(n)));
    const auto last_captured = LastCaptured(pcm.get(), rate);
    const std::scoped_lock hold(shared->lock);
    if (shared->blocks.size() >= kMaxQueuedBlocks) {
      shared->blocks.pop_front();
      shared->lost = true;
    }
    shared->blocks.push_back({{buffer.begin(), buffer.begin() + n}, shared->lost, last_captured});
    shared->lost = false;
    shared->changed.notify_all();
  }
}

}  // namespace

AlsaCapture::AlsaCapture(std::string device, std::uint32_t rate)
    : shared_(std::make_shared<Shared>()) {
  std::thread([shared = shared_, device = std::move(device), rate] {
    Capture(shared, device, rate);
    const std::scoped_lock hold(shared->lock);
    shared->ended = true;
    shared->changed.notify_all();
  }).detach();
}

AlsaCapture::~AlsaCapture() {
  std::unique_lock hold(shared_->lock);
  shared_->stop = true;
  shared_->changed.wait_for(hold, kStopBound, [this] { return shared_->ended; });
}

std::optional<AlsaCapture::Block> AlsaCapture::Next(std::chrono::milliseconds bound) {
  std::unique_lock hold(shared_->lock);
  shared_->changed.wait_for(hold, bound,
                            [this] { return !shared_->blocks.empty() || shared_->failure; });
  if (!shared_->blocks.empty()) {
    Block block = std::move(shared_->blocks.front());
    shared_->blocks.pop_front();
    return block;
  }
  if (shared_->failure) throw CaptureFailed(*shared_->failure);
  return std::nullopt;
}

}  // namespace lunt
