// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "wave_out_device.hpp"

namespace lunt {

// A wave output device on a virtual clock, for tests. It plays its queue in order and without
// gaps while the queue is not empty, taking the real playing time of every buffer (8000 samples
// of 2 bytes a second) on the virtual clock, and it records every submission. A wait that would
// block moves the clock on to the moment the device signals, or by the whole timeout when it
// never will.
class SimulatedWaveOut : public WaveOutDevice {
 public:
  using Duration = std::chrono::nanoseconds;

  struct Submission {
    std::size_t header_slot;  // which buffer of the player was submitted (by address order)
    std::vector<std::uint8_t> bytes;
    Duration submitted_at;
    Duration starts_at;
    Duration ends_at;
    std::size_t queued_with_it;  // buffers at the device, this one included, when it came in
  };

  // Behaviour to simulate.
  void FailNextOpen(bool fail = true) { fail_open_ = fail; }
  // Once `count` more buffers have finished, the device neither finishes nor signals any more.
  void StopAfterFinished(std::size_t count) { stop_after_finished_ = finished_ + count; }
  void ResumeSignalling() { stop_after_finished_.reset(); }
  // The write with this number (from 0, counted over the device's life) is refused.
  void RefuseWrite(std::size_t number) { refuse_write_ = number; }
  // Runs at the start of every wait, as if it happened while the caller waits (e.g. a click).
  void OnWait(std::function<void()> f) { on_wait_ = std::move(f); }
  // A buffer with nothing queued behind it finishes `extra` after its playing time, as the end
  // of a signal that a sound server plays out of its own buffer; PlayOutLeft tells meanwhile.
  void HoldLastBuffer(Duration extra) { last_buffer_hold_ = extra; }
  // Time passing outside the device, e.g. a slow message pump.
  void Advance(Duration d);

  bool Open(const WaveFormat& format) override;
  void Prepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  bool WaitEvent(std::chrono::milliseconds timeout) override;
  std::chrono::milliseconds PlayOutLeft() const override;
  void Reset() override;
  void Close() override;

  Duration Now() const { return now_; }
  bool IsOpen() const { return open_; }
  const WaveFormat& Format() const { return format_; }
  const std::vector<Submission>& Submissions() const { return submissions_; }
  std::vector<std::uint8_t> SubmittedBytes() const;
  std::size_t MaxQueued() const { return max_queued_; }
  std::size_t Opens() const { return opens_; }
  std::size_t Closes() const { return closes_; }
  std::size_t Resets() const { return resets_; }
  std::size_t Waits() const { return waits_; }
  std::size_t TimedOutWaits() const { return timed_out_waits_; }
  std::size_t Prepared() const { return prepared_; }
  // Bytes of a submitted buffer cut off by a reset before it had finished playing.
  std::size_t CutOffBuffers() const { return cut_off_; }
  void ClearRecord();

  static Duration PlayingTime(std::size_t bytes);

 private:
  struct Pending {
    WaveHeader* header;
    Duration ends_at;
  };
  bool Frozen() const;
  Duration FinishesAt(std::size_t index) const;
  void FinishUpTo(Duration t);
  std::optional<Duration> NextSignalTime() const;

  WaveFormat format_{};
  bool fail_open_ = false;
  std::optional<std::size_t> stop_after_finished_;
  std::optional<std::size_t> refuse_write_;
  std::function<void()> on_wait_;
  bool open_ = false;
  bool event_ = false;
  Duration now_{0};
  Duration queue_end_{0};
  Duration last_buffer_hold_{0};
  std::deque<Pending> pending_;
  std::vector<Submission> submissions_;
  std::vector<const WaveHeader*> slots_;
  std::size_t writes_ = 0;
  std::size_t finished_ = 0;
  std::size_t max_queued_ = 0;
  std::size_t opens_ = 0, closes_ = 0, resets_ = 0, waits_ = 0, timed_out_waits_ = 0;
  std::size_t prepared_ = 0, cut_off_ = 0;
};

}  // namespace lunt
