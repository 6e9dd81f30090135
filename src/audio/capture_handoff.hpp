// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture_device.hpp"

namespace lunt {

// What a capture thread hands its caller: the blocks captured, a failure, and the request to
// stop. Shared by the two, so that a thread that outlives its caller touches only this.
class CaptureHandoff {
 public:
  // How long the capture thread sleeps at most in one wait for its device, so that it sees a
  // stop soon.
  static constexpr std::chrono::milliseconds kPoll{100};
  // How long a stop waits for the capture thread to end.
  static constexpr std::chrono::milliseconds kStopBound{500};

  // Runs `capture` on a thread of its own, which hands over through the handoff returned and
  // ends it when `capture` returns.
  static std::shared_ptr<CaptureHandoff> Start(std::function<void(CaptureHandoff&)> capture);

  // The thread's side.
  bool Stopping();
  // Samples were lost before the next block (an overrun).
  void Lose();
  void Push(std::vector<std::int16_t> samples, std::chrono::steady_clock::time_point last_captured);
  void Fail(std::string text);

  // The caller's side: as CaptureDevice::Next.
  std::optional<CaptureDevice::Block> Next(std::chrono::milliseconds bound);
  // Asks the thread to stop and waits up to kStopBound for it to end, and for its exit; false
  // when it did not end (it is then left to end by itself). Called once.
  bool Stop();

  CaptureHandoff() = default;
  ~CaptureHandoff();
  CaptureHandoff(const CaptureHandoff&) = delete;
  CaptureHandoff& operator=(const CaptureHandoff&) = delete;

 private:
  void End();

  // The capture thread, until Stop joins it or leaves it to itself.
  std::thread thread_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<CaptureDevice::Block> blocks_;
  std::optional<std::string> failure_;
  bool stop_ = false;
  bool ended_ = false;
  bool lost_ = false;
};

}  // namespace lunt
