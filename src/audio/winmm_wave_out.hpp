// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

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
  // A buffer the device calls done may still be on its way to the speaker: before a reset of a
  // device with nothing queued, wait this long at most for the play position to reach the end
  // of what was written.
  static constexpr std::chrono::milliseconds kDrainBound{1000};

  explicit WinmmWaveOut(std::string device_name = "default");
  ~WinmmWaveOut() override;
  WinmmWaveOut(const WinmmWaveOut&) = delete;
  WinmmWaveOut& operator=(const WinmmWaveOut&) = delete;

  bool Open(const WaveFormat& format) override;
  void Prepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  // Returns false at once, without waiting, once the device has failed.
  bool WaitEvent(std::chrono::milliseconds timeout) override;
  void StoppedSignalling() override;
  void Reset() override;
  void Close() override;

  std::string DeviceName() const override { return device_name_; }
  // The device the next Open opens.
  void SetDeviceName(std::string name) { device_name_ = std::move(name); }
  std::string LastError() const override { return last_error_; }
  DeviceProblem LastProblem() const override { return last_problem_; }

  // Whether a device thread was given up on in this process. The audio driver may still be stuck
  // behind that sound server, even once the thread has come back: such a process must end
  // without unloading the driver (TerminateProcess, after flushing).
  static bool AnyAbandoned();

  struct Session;

 private:
  // Runs the call on the device thread; false when it did not finish within the bound (the
  // session is then abandoned) or there is no session.
  template <typename Call>
  bool OnDeviceThread(Call call, std::chrono::milliseconds bound);
  void Abandon(const std::string& doing);
  void EndSession();
  void TakeDoneFlags();

  std::string device_name_;
  std::shared_ptr<Session> session_;
  std::string last_error_;
  DeviceProblem last_problem_ = DeviceProblem::kNone;
};

}  // namespace lunt
