// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture_device.hpp"

namespace lunt {

// What a capture thread hands its caller: the blocks captured, a failure, and the request to
// stop. Shared by the two, so that a thread that outlives its caller touches only this.
class CaptureHandoff {
 public:
  // The thread's side.
  bool Stopping();
  // Samples were lost before the next block (an overrun).
  void Lose();
  void Push(std::vector<std::int16_t> samples, std::chrono::steady_clock::time_point last_captured);
  void Fail(std::string text);
  void End();

  // The caller's side: as CaptureDevice::Next.
  std::optional<CaptureDevice::Block> Next(std::chrono::milliseconds bound);
  // Asks the thread to stop and waits up to `bound` for it to end; false when it did not.
  bool StopWithin(std::chrono::milliseconds bound);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<CaptureDevice::Block> blocks_;
  std::optional<std::string> failure_;
  bool stop_ = false;
  bool ended_ = false;
  bool lost_ = false;
};

}  // namespace lunt
