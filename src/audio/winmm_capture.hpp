// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture_device.hpp"

namespace lunt {

class CaptureHandoff;

// Listens on a Windows waveIn device (the wave mapper for "default", or a device by its name or
// number) through a ring of buffers that the device fills and signals done with an event
// (CALLBACK_EVENT). Every waveIn call runs on the capture thread.
class WinmmCapture : public CaptureDevice {
 public:
  WinmmCapture(std::string device, std::uint32_t rate);
  ~WinmmCapture() override;
  WinmmCapture(const WinmmCapture&) = delete;
  WinmmCapture& operator=(const WinmmCapture&) = delete;

  std::optional<Block> Next(std::chrono::milliseconds bound) override;

 private:
  std::shared_ptr<CaptureHandoff> shared_;
};

}  // namespace lunt
