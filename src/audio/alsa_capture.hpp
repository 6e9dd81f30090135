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

// Listens on an ALSA capture device in 16-bit mono on a thread of its own, so that whatever the
// device or its sound server does, the caller waits no longer than it asks to.
class AlsaCapture {
 public:
  AlsaCapture(std::string device, std::uint32_t rate);
  // Stops the thread; if it does not answer within a bound (a sound server that hangs), it is
  // left to end by itself and touches nothing of the caller's.
  ~AlsaCapture();
  AlsaCapture(const AlsaCapture&) = delete;
  AlsaCapture& operator=(const AlsaCapture&) = delete;

  struct Block {
    std::vector<std::int16_t> samples;
    bool lost_before = false;  // the device dropped samples before these (an overrun)
    // When the last of the samples was captured, as the device tells its delay; the time the
    // block was read when it does not.
    std::chrono::steady_clock::time_point last_captured;
  };
  // The next samples captured, waiting up to `bound`; nothing when none came in time. Throws
  // CaptureFailed once the device has failed.
  std::optional<Block> Next(std::chrono::milliseconds bound);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace lunt
