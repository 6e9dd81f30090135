// SPDX-License-Identifier: MIT
#include "winmm_capture.hpp"

// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <vector>

#include "capture_handoff.hpp"
#include "quoted.hpp"
#include "winmm_given_up.hpp"
#include "winmm_names.hpp"
#include "winmm_results.hpp"

namespace lunt {
namespace {

// Each buffer of the ring holds 100 ms, as an ALSA capture period does; the ring holds 2 s, so
// that a capture thread woken late loses nothing.
constexpr std::uint32_t kBuffersPerSecond = 10;
constexpr std::size_t kRingBuffers = 20;

class Event {
 public:
  Event() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// An open waveIn device and the ring of buffers it fills, given back and closed at the end.
class OpenWaveIn {
 public:
  OpenWaveIn(HWAVEIN device, std::size_t buffer_samples) : device_(device) {
    for (Buffer& buffer : ring_) {
      buffer.samples.assign(buffer_samples, 0);
      buffer.hdr.lpData = reinterpret_cast<LPSTR>(buffer.samples.data());
      buffer.hdr.dwBufferLength = static_cast<DWORD>(buffer_samples * sizeof(std::int16_t));
    }
  }
  ~OpenWaveIn() {
    waveInReset(device_);
    for (Buffer& buffer : ring_) {
      if (buffer.prepared) waveInUnprepareHeader(device_, &buffer.hdr, sizeof(WAVEHDR));
    }
    waveInClose(device_);
  }
  OpenWaveIn(const OpenWaveIn&) = delete;
  OpenWaveIn& operator=(const OpenWaveIn&) = delete;

  // Gives every buffer to the device and starts it.
  MMRESULT Start() {
    for (Buffer& buffer : ring_) {
      if (const MMRESULT r = waveInPrepareHeader(device_, &buffer.hdr, sizeof(WAVEHDR)); r)
        return r;
      buffer.prepared = true;
      if (const MMRESULT r = waveInAddBuffer(device_, &buffer.hdr, sizeof(WAVEHDR)); r) return r;
    }
    return waveInStart(device_);
  }

  // The samples of the buffers the device has filled, in the order it filled them, each given
  // back to it. `full` tells whether every buffer was filled: the device then had none left to
  // fill and may have dropped samples.
  struct Taken {
    std::vector<std::int16_t> samples;
    bool full = false;
    MMRESULT failure = MMSYSERR_NOERROR;
  };
  Taken TakeFilled() {
    Taken taken;
    std::size_t filled = 0;
    while (filled < ring_.size() && (FlagsOf(ring_[next_].hdr) & WHDR_DONE) != 0) {
      Buffer& buffer = ring_[next_];
      const std::size_t count = buffer.hdr.dwBytesRecorded / sizeof(std::int16_t);
      taken.samples.insert(taken.samples.end(), buffer.samples.begin(),
                           buffer.samples.begin() + static_cast<std::ptrdiff_t>(count));
      buffer.hdr.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
      if (const MMRESULT r = waveInAddBuffer(device_, &buffer.hdr, sizeof(WAVEHDR)); r) {
        taken.failure = r;
        return taken;
      }
      next_ = (next_ + 1) % ring_.size();
      ++filled;
    }
    taken.full = filled == ring_.size();
    return taken;
  }

 private:
  struct Buffer {
    WAVEHDR hdr{};
    std::vector<std::int16_t> samples;
    bool prepared = false;
  };
  HWAVEIN device_;
  std::array<Buffer, kRingBuffers> ring_;
  std::size_t next_ = 0;  // the buffer the device fills first of those it holds
};

void Capture(CaptureHandoff& handoff, const std::string& name, std::uint32_t rate) {
  const std::string device = "audio device " + Quoted(name);
  const std::optional<unsigned> id = WaveInId(name);
  if (!id) return handoff.Fail("cannot open " + device + ": device not found");
  const Event filled;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = sizeof(std::int16_t);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  HWAVEIN handle = nullptr;
  if (const MMRESULT r = waveInOpen(&handle, *id, &format,
                                    reinterpret_cast<DWORD_PTR>(filled.get()), 0, CALLBACK_EVENT);
      r != MMSYSERR_NOERROR) {
    return handoff.Fail("cannot open " + device + ": " + OpenFailureText(waveInGetErrorTextW, r));
  }
  OpenWaveIn wave_in(handle, rate / kBuffersPerSecond);
  if (const MMRESULT r = wave_in.Start(); r != MMSYSERR_NOERROR) {
    return handoff.Fail("cannot start " + device + ": " + ResultText(waveInGetErrorTextW, r));
  }
  while (!handoff.Stopping()) {
    WaitForSingleObject(filled.get(), static_cast<DWORD>(CaptureHandoff::kPoll.count()));
    OpenWaveIn::Taken taken = wave_in.TakeFilled();
    if (taken.full) handoff.Lose();
    if (!taken.samples.empty()) {
      handoff.Push(std::move(taken.samples), std::chrono::steady_clock::now());
    }
    if (taken.failure != MMSYSERR_NOERROR) {
      return handoff.Fail(device + " failed: " + ResultText(waveInGetErrorTextW, taken.failure));
    }
  }
}

}  // namespace

WinmmCapture::WinmmCapture(std::string device, std::uint32_t rate)
    : shared_(CaptureHandoff::Start([device = std::move(device), rate](CaptureHandoff& handoff) {
        Capture(handoff, device, rate);
      })) {}

WinmmCapture::~WinmmCapture() {
  if (!shared_->Stop()) NoteWinmmThreadGivenUp();
}

std::optional<CaptureDevice::Block> WinmmCapture::Next(std::chrono::milliseconds bound) {
  return shared_->Next(bound);
}

std::unique_ptr<CaptureDevice> OpenCaptureDevice(std::string name, std::uint32_t rate) {
  return std::make_unique<WinmmCapture>(std::move(name), rate);
}

}  // namespace lunt
