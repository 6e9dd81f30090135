#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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
  std::vector<std::uint8_t> data;  // empty: no buffer allocated
  std::uint32_t dwBufferLength = 0;
  std::uint32_t dwFlags = 0;
  std::uint32_t dwLoops = 0;
  bool prepared = false;
  std::atomic<bool> done{false};
};

// A wave output device as the player uses it. After a successful Open the device signals its
// event once; afterwards once for every submitted buffer that finishes playing. The event is
// auto-reset: a wait that returns consumes the signal, and signals given while nobody waits
// merge into one.
class WaveOutDevice {
 public:
  virtual ~WaveOutDevice() = default;

  virtual bool Open(const WaveFormat& format) = 0;
  virtual void Prepare(WaveHeader& header) = 0;
  // Queues the first dwBufferLength bytes of the buffer behind those already queued; the device
  // plays the queue in order, without gaps while it is not empty. False when refused.
  virtual bool Write(WaveHeader& header) = 0;
  // Waits for the event; false when it was not signalled within the timeout.
  virtual bool WaitEvent(std::chrono::milliseconds timeout) = 0;
  // Stops at once and gives every queued buffer back as done.
  virtual void Reset() = 0;
  virtual void Close() = 0;
};

}  // namespace lunt
