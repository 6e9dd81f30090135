// SPDX-License-Identifier: MIT
#include "simulated_wave_out.hpp"

#include <algorithm>

namespace lunt {

// Simulates a wave output by arithmetic on a virtual clock. Write works out when a buffer starts
// and ends and puts it in the pending queue; FinishUpTo takes due buffers off the front, marks
// their headers done and raises the one event flag that WaitEvent consumes. Only Advance and
// WaitEvent move the clock. A write needs an open device and a prepared header.
SimulatedWaveOut::Duration SimulatedWaveOut::PlayingTime(std::size_t bytes) {
  // 2 bytes a sample, 8000 samples a second: 62500 ns a byte.
  return Duration(static_cast<std::int64_t>(bytes) * 62500);
}

void SimulatedWaveOut::Advance(Duration d) {
  now_ += d;
  FinishUpTo(now_);
}

bool SimulatedWaveOut::Frozen() const {
  return stop_after_finished_.has_value() && finished_ >= *stop_after_finished_;
}

// The hold counts only while nothing is queued behind the buffer: ending at 100 ms with a 30 ms
// hold, it finishes at 130 ms, or at 100 ms once another follows it.
SimulatedWaveOut::Duration SimulatedWaveOut::FinishesAt(std::size_t index) const {
  const Duration ends = pending_[index].ends_at;
  return index + 1 == pending_.size() ? ends + last_buffer_hold_ : ends;
}

void SimulatedWaveOut::FinishUpTo(Duration t) {
  while (!pending_.empty() && FinishesAt(0) <= t && !Frozen()) {
    pending_.front().header->done = true;
    pending_.pop_front();
    ++finished_;
    event_ = true;
  }
}

std::optional<SimulatedWaveOut::Duration> SimulatedWaveOut::NextSignalTime() const {
  if (pending_.empty() || Frozen()) return std::nullopt;
  return FinishesAt(0);
}

std::chrono::milliseconds SimulatedWaveOut::PlayOutLeft() const {
  if (pending_.size() != 1 || Frozen() || now_ < pending_.front().ends_at) return {};
  // Rounded up, so that a rest below a millisecond does not read as zero.
  return std::chrono::ceil<std::chrono::milliseconds>(FinishesAt(0) - now_);
}

bool SimulatedWaveOut::Open(const WaveFormat& format) {
  ++opens_;
  if (fail_open_) return false;
  format_ = format;
  open_ = true;
  event_ = true;  // the device signals once when it has opened
  queue_end_ = now_;
  return true;
}

void SimulatedWaveOut::Prepare(WaveHeader& header) {
  header.prepared = true;
  ++prepared_;
}

bool SimulatedWaveOut::Write(WaveHeader& header) {
  // Counted before the checks, so a refused write uses up a number too.
  const std::size_t number = writes_++;
  if (!open_ || !header.prepared || (refuse_write_ && *refuse_write_ == number)) return false;
  FinishUpTo(now_);
  auto slot = std::find(slots_.begin(), slots_.end(), &header);
  if (slot == slots_.end()) slot = slots_.insert(slots_.end(), &header);
  // Joins on to the queue's end, or starts now after a gap; 1600 bytes written at 0 to an empty
  // queue end at 100 ms.
  const Duration starts = std::max(now_, queue_end_);
  queue_end_ = starts + PlayingTime(header.dwBufferLength);
  header.done = false;
  pending_.push_back({&header, queue_end_});
  max_queued_ = std::max(max_queued_, pending_.size());
  submissions_.push_back({static_cast<std::size_t>(slot - slots_.begin()),
                          {header.data.begin(), header.data.begin() + header.dwBufferLength},
                          now_,
                          starts,
                          queue_end_,
                          pending_.size()});
  return true;
}

bool SimulatedWaveOut::WaitEvent(std::chrono::milliseconds timeout) {
  ++waits_;
  if (on_wait_) on_wait_();
  FinishUpTo(now_);
  if (!event_) {
    const auto next = NextSignalTime();
    if (next && *next - now_ <= timeout) {
      now_ = *next;
    } else {
      now_ += timeout;
    }
    FinishUpTo(now_);
  }
  if (!event_) {
    ++timed_out_waits_;
    return false;
  }
  // One signal may stand for several finished buffers, so the caller has to look at the done
  // flags.
  event_ = false;
  return true;
}

void SimulatedWaveOut::Reset() {
  ++resets_;
  // Buffers already due finish first, so that they do not count as cut off.
  FinishUpTo(now_);
  for (const Pending& p : pending_) {
    p.header->done = true;
    ++cut_off_;
    event_ = true;
  }
  pending_.clear();
  queue_end_ = now_;
}

void SimulatedWaveOut::Close() {
  ++closes_;
  open_ = false;
  event_ = false;
}

std::vector<std::uint8_t> SimulatedWaveOut::SubmittedBytes() const {
  std::vector<std::uint8_t> all;
  for (const Submission& s : submissions_) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
  return all;
}

void SimulatedWaveOut::ClearRecord() {
  submissions_.clear();
  max_queued_ = 0;
  cut_off_ = 0;
}

}  // namespace lunt
