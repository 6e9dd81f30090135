// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "wave_out_device.hpp"

namespace lunt {

// The wave output device on a Windows waveOut device: the wave mapper ("default"), or a device
// by its name or its number. The device signals an auto-reset event (CALLBACK_EVENT) when it
// opens and whenever a buffer is done; a buffer's `done` is taken from the device's own flag.
class WinmmWaveOut : public WaveOutDevice {
 public:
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
  bool WaitEvent(std::chrono::milliseconds timeout) override;
  void Reset() override;
  void Close() override;

  void SetDeviceName(std::string name) { device_name_ = std::move(name); }
  std::string DeviceName() const override { return device_name_; }
  std::string LastError() const override { return last_error_; }
  DeviceProblem LastProblem() const override { return last_problem_; }

  struct Handles;

 private:
  void Fail(DeviceProblem problem, const std::string& what, std::uint32_t code);
  void TakeDoneFlags();
  void WaitUntilHeard();

  std::string device_name_;
  std::unique_ptr<Handles> handles_;
  std::uint64_t written_samples_ = 0;
  std::string last_error_;
  DeviceProblem last_problem_ = DeviceProblem::kNone;
};

}  // namespace lunt
