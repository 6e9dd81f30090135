// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lunt {

// The capture device failed; the message says which device and why, in plain words.
struct CaptureFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A capture device listening in 16-bit mono on a thread of its own, so that whatever the device
// or its sound server does, the caller waits no longer than it asks to. Destroying it stops the
// thread; one that does not answer within a bound (a sound server that hangs) is left to end by
// itself and touches nothing of the caller's.
class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  CaptureDevice() = default;
  CaptureDevice(const CaptureDevice&) = delete;
  CaptureDevice& operator=(const CaptureDevice&) = delete;

  struct Block {
    std::vector<std::int16_t> samples;
    bool lost_before = false;  // the device dropped samples before these (an overrun)
    // When the last of the samples was captured, as the device tells its delay; the time the
    // block was taken from the device when it does not.
    std::chrono::steady_clock::time_point last_captured;
  };
  // The next samples captured, waiting up to `bound`; nothing when none came in time. Throws
  // CaptureFailed once the device has failed (also when it could not be opened).
  virtual std::optional<Block> Next(std::chrono::milliseconds bound) = 0;
};

// Starts listening on the platform's capture device `name` (ALSA's PCM names on Linux; on
// Windows a waveIn device by its name as CaptureDevices lists it, its number, or "default").
std::unique_ptr<CaptureDevice> OpenCaptureDevice(std::string name, std::uint32_t rate);

}  // namespace lunt
