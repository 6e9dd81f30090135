// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture_device.hpp"

namespace lunt {

// Hands captured audio to its caller block by block: the constructor starts the capture, Next
// fetches from the shared handoff, and the destructor stops it.
class CaptureHandoff;

// Listens on an ALSA capture device.
class AlsaCapture : public CaptureDevice {
 public:
  AlsaCapture(std::string device, std::uint32_t rate);
  ~AlsaCapture() override;
  AlsaCapture(const AlsaCapture&) = delete;
  AlsaCapture& operator=(const AlsaCapture&) = delete;

  std::optional<Block> Next(std::chrono::milliseconds bound) override;

 private:
  // A shared_ptr member can be declared while its type is incomplete.
  std::shared_ptr<CaptureHandoff> shared_;
};

}  // namespace lunt
