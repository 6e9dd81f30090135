// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lunt {

// The format declared to the device, field for field as a PCM wave format record.
struct WaveFormat {
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;
};

inline constexpr std::uint16_t kWaveFormatPcm = 1;

// One buffer handed to the device. `done` is set by the device (possibly from its own thread)
// when the buffer has finished playing or has been given back by a reset.
struct WaveHeader {
  std::span<std::uint8_t> data;  // the buffer, held by its owner; empty: none allocated
  std::uint32_t dwBufferLength = 0;
  std::uint32_t dwFlags = 0;
  std::uint32_t dwLoops = 0;
  bool prepared = false;
  std::atomic<bool> done{false};
};

// What went wrong with a device, in terms a person at the bench can act on.
enum class DeviceProblem {
  kNone,
  kNoServer,  // no sound server runs (and nothing else could play)
  kNoAnswer,  // the sound server stopped answering
  kBusy,      // another program holds the device
  kNotFound,  // no device of that name
  kBadName,   // a name that is malformed or names no card (e.g. "hw:99,0", "plug:")
  kStopped,   // the device stopped during playback (removed, server gone)
  kFormat,    // the device does not take 16-bit mono at 8000 Hz
  kOther,
};

// A wave output device as the player uses it. After a successful Open the device signals its
// event once; afterwards once for every submitted buffer that finishes playing. The event is
// auto-reset: a wait that returns consumes the signal, and signals given while nobody waits
// merge into one.
class WaveOutDevice {
 public:
  virtual ~WaveOutDevice() = default;

  virtual bool Open(const WaveFormat& format) = 0;
  // The same, given up as soon as `stop_requested` (asked at least every few tens of
  // milliseconds while the open waits) says so: false, with nothing left open and no problem
  // reported. A device that opens at once may never ask.
  virtual bool OpenUnless(const WaveFormat& format, const std::function<bool()>& stop_requested) {
    (void)stop_requested;
    return Open(format);
  }
  virtual void Prepare(WaveHeader& header) = 0;
  // Queues the first dwBufferLength bytes of the buffer behind those already queued; the device
  // plays the queue in order, without gaps while it is not empty. False when refused.
  virtual bool Write(WaveHeader& header) = 0;
  // Waits for the event; false when it was not signalled within the timeout, and false at once
  // once the device has failed (LastProblem() then tells why).
  virtual bool WaitEvent(std::chrono::milliseconds timeout) = 0;
  // A device that plays out the end of a signal from a buffer of its own (a sound server's), or
  // that takes a while to begin playing a stream, may signal a buffer done later than a buffer's
  // playing time: how much longer, from now, a caller should keep waiting for it. Zero while it
  // does no such thing.
  virtual std::chrono::milliseconds PlayOutLeft() const { return {}; }
  // The caller waited as long as it would for the event: the device counts as stopped.
  virtual void StoppedSignalling() {}
  // Stops at once and gives every queued buffer back as done.
  virtual void Reset() = 0;
  // The same for a request given up on (a stop asked for), which waits no longer than a moment
  // for a device slow to answer; the device may be closed by it.
  virtual void StopAtOnce() { Reset(); }
  virtual void Close() = 0;

  // The device's name as the user gave it, and what went wrong in the last request (kNone when
  // nothing did), with the details in words.
  virtual std::string DeviceName() const { return {}; }
  virtual DeviceProblem LastProblem() const { return DeviceProblem::kNone; }
  virtual std::string LastError() const { return {}; }
};

}  // namespace lunt
