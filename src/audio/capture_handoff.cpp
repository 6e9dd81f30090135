// SPDX-License-Identifier: MIT
#include "capture_handoff.hpp"

namespace lunt {
namespace {

// Blocks held for a caller that is late; older ones are dropped (and reported as lost) beyond.
constexpr std::size_t kMaxQueuedBlocks = 100;  // at least 10 s: a block holds 100 ms or more

}  // namespace

std::shared_ptr<CaptureHandoff> CaptureHandoff::Start(
    std::function<void(CaptureHandoff&)> capture) {
  auto shared = std::make_shared<CaptureHandoff>();
  shared->thread_ = std::thread([shared, capture = std::move(capture)] {
    capture(*shared);
    shared->End();
  });
  return shared;
}

CaptureHandoff::~CaptureHandoff() {
  if (thread_.joinable()) thread_.detach();  // the last owner is the thread itself
}

bool CaptureHandoff::Stopping() {
  const std::scoped_lock hold(lock_);
  return stop_;
}

void CaptureHandoff::Lose() {
  const std::scoped_lock hold(lock_);
  lost_ = true;
}

void CaptureHandoff::Push(std::vector<std::int16_t> samples,
                          std::chrono::steady_clock::time_point last_captured) {
  const std::scoped_lock hold(lock_);
  if (blocks_.size() >= kMaxQueuedBlocks) {
    blocks_.pop_front();
    lost_ = true;
  }
  blocks_.push_back({std::move(samples), lost_, last_captured});
  lost_ = false;
  changed_.notify_all();
}

void CaptureHandoff::Fail(std::string text) {
  const std::scoped_lock hold(lock_);
  failure_ = std::move(text);
  changed_.notify_all();
}

void CaptureHandoff::End() {
  const std::scoped_lock hold(lock_);
  ended_ = true;
  changed_.notify_all();
}

std::optional<CaptureDevice::Block> CaptureHandoff::Next(std::chrono::milliseconds bound) {
  std::unique_lock hold(lock_);
  changed_.wait_for(hold, bound, [this] { return !blocks_.empty() || failure_; });
  if (!blocks_.empty()) {
    CaptureDevice::Block block = std::move(blocks_.front());
    blocks_.pop_front();
    return block;
  }
  if (failure_) throw CaptureFailed(*failure_);
  return std::nullopt;
}

bool CaptureHandoff::Stop() {
  std::unique_lock hold(lock_);
  stop_ = true;
  const bool ended = changed_.wait_for(hold, kStopBound, [this] { return ended_; });
  hold.unlock();
  if (!thread_.joinable()) return ended;
  // An ended thread has only to return: joined, it is gone before the process can end (a
  // thread still ending while the process ends crashes Wine's process now and then).
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return ended;
}

}  // namespace lunt
