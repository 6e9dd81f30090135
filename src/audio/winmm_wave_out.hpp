// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "wave_out_device.hpp"

namespace lunt {

// The wave output device on a Windows waveOut device: the wave mapper ("default"), or a device
// by its name or its number. The device signals an auto-reset event (CALLBACK_EVENT) when it
// opens and whenever a buffer is done; a buffer's `done` is taken from the device's own flag.
//
// Every waveOut call runs on a thread of the device's own, and the caller waits for it within a
// bound, as on Linux: a sound server behind the driver that stops answering can block a call for
// minutes. When a bound runs out the request fails, the thread is left with its handles and its
// own copies of the buffers (it touches nothing of the caller's), and the next Open starts anew.
class WinmmWaveOut : public WaveOutDevice {
 public:
  // Opening may include connecting to a sound server; one that has not answered after this is
  // not going to.
  static constexpr std::chrono::milliseconds kOpenBound{2000};
  // A working device answers a write, a reset or a close within milliseconds.
  static constexpr std::chrono::milliseconds kCallBound{500};
  // A stop asked for by the user waits this long at most for the device thread to reset the
  // device (a working one answers within milliseconds), so that the stop is over within 0.2 s
  // even while a sound server behind the driver does not answer; the thread is then given up on.
  static constexpr std::chrono::milliseconds kStopBound{50};
  // The play position and the done flags count what the driver has taken, which a sound server
  // behind it may play later: PulseAudio under Wine holds a stream back until it has a latency's
  // worth (a stream asking for 200 ms started 60-120 ms late, one asking for 300 ms 150 ms late),
  // while the position runs on by the clock, and a reset or a close drops what it still holds.
  // After the end of what was written the device plays this much silence of its own, and gives
  // the last buffer back once the position has passed that too: what a server still holds then
  // is silence.
  static constexpr std::chrono::milliseconds kTailSilence{250};
  // How long after the silence was written the last buffer is given back even if the position
  // has not reached its end (a driver whose position stands still).
  static constexpr std::chrono::milliseconds kDrainBound{1000};

  explicit WinmmWaveOut(std::string device_name = "default");
  ~WinmmWaveOut() override;
  WinmmWaveOut(const WinmmWaveOut&) = delete;
  WinmmWaveOut& operator=(const WinmmWaveOut&) = delete;

  bool Open(const WaveFormat& format) override;
  void Prepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  // Returns false at once, without waiting, once the device has failed. The newest buffer, done
  // with nothing queued behind it, is the end of what was written: it is given back done, and
  // the event counts as signalled, only once the silence after it has played (kTailSilence).
  bool WaitEvent(std::chrono::milliseconds timeout) override;
  // While the silence after the end plays: what is left of kDrainBound.
  std::chrono::milliseconds PlayOutLeft() const override;
  void StoppedSignalling() override;
  void Reset() override;
  // The reset, waited for kStopBound at most.
  void StopAtOnce() override;
  void Close() override;

  std::string DeviceName() const override { return device_name_; }
  // The device the next Open opens.
  void SetDeviceName(std::string name) { device_name_ = std::move(name); }
  std::string LastError() const override { return last_error_; }
  DeviceProblem LastProblem() const override { return last_problem_; }

  struct Session;

 private:
  // Runs the call on the device thread; false when it did not finish within the bound (the
  // session is then abandoned) or there is no session.
  template <typename Call>
  bool OnDeviceThread(Call call, std::chrono::milliseconds bound);
  void Abandon(const std::string& doing);
  void EndSession();
  // Marks the buffers the device has finished done; true when the newest one was among them.
  bool TakeDoneFlags();
  // The newest buffer is done by the device's account: plays the silence after it, and tells
  // whether that has been played by now.
  bool EndHeard();
  // Resets the device, waiting `bound` at most; false when it did not answer (then given up on).
  bool ResetWithin(std::chrono::milliseconds bound);

  std::string device_name_;
  std::shared_ptr<Session> session_;
  // The thread serving session_: joined when the session ends, left to itself when abandoned.
  std::thread thread_;
  // The buffer written last, and when the silence after it was written (none yet: unset).
  const WaveHeader* newest_ = nullptr;
  std::optional<std::chrono::steady_clock::time_point> tail_written_at_;
  std::string last_error_;
  DeviceProblem last_problem_ = DeviceProblem::kNone;
};

}  // namespace lunt
