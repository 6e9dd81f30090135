// SPDX-License-Identifier: MIT
#include "alsa_capture.hpp"

#include <alsa/asoundlib.h>

#include "alsa_pcm.hpp"
#include "capture_handoff.hpp"
#include "quoted.hpp"

namespace lunt {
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

void Capture(CaptureHandoff& handoff, const std::string& name, std::uint32_t rate) {
  PcmFailure failure;
  const PcmHandle pcm = OpenCapturePcm(name, rate, failure);
  if (!pcm) return handoff.Fail(failure.text);
  const std::string device = "audio device " + Quoted(name);
  if (const int err = snd_pcm_start(pcm.get()); err < 0) {
    return handoff.Fail("cannot start " + device + ": " + PlainAlsaReason(err));
  }
  // Room for all the device holds: a wake that comes late takes everything that has arrived in
  // one read, instead of one read and one more wait per period.
  std::vector<std::int16_t> buffer(kCaptureBufferFrames);
  while (!handoff.Stopping()) {
    const int ready = snd_pcm_wait(pcm.get(), static_cast<int>(CaptureHandoff::kPoll.count()));
    snd_pcm_sframes_t n =
        ready < 0 ? ready : snd_pcm_readi(pcm.get(), buffer.data(), buffer.size());
    if (n == -EAGAIN || n == 0) continue;
    if (n == -EPIPE || n == -ESTRPIPE) {
      // An overrun: samples were lost; say so with the next block and go on.
      handoff.Lose();
      n = snd_pcm_recover(pcm.get(), static_cast<int>(n), 1);
      if (n >= 0) n = snd_pcm_start(pcm.get());
      if (n >= 0 || n == -EBADFD) continue;
    }
    if (n < 0) return handoff.Fail(device + " failed: " + PlainAlsaReason(static_cast<int>(n)));
    handoff.Push({buffer.begin(), buffer.begin() + n}, LastCaptured(pcm.get(), rate));
  }
}

}  // namespace

AlsaCapture::AlsaCapture(std::string device, std::uint32_t rate)
    : shared_(CaptureHandoff::Start([device = std::move(device), rate](CaptureHandoff& handoff) {
        Capture(handoff, device, rate);
      })) {}

AlsaCapture::~AlsaCapture() {
  shared_->Stop();
}

std::optional<CaptureDevice::Block> AlsaCapture::Next(std::chrono::milliseconds bound) {
  return shared_->Next(bound);
}

std::unique_ptr<CaptureDevice> OpenCaptureDevice(std::string name, std::uint32_t rate) {
  return std::make_unique<AlsaCapture>(std::move(name), rate);
}

}  // namespace lunt
