// SPDX-License-Identifier: MIT
#include "live_input.hpp"

#include <chrono>

#include "commands.hpp"
#include "exit_status.hpp"
#include "quoted.hpp"

namespace lunt::cli {
namespace {

// How long a capture device may deliver nothing before it is taken as failed: a sound server
// that is paused or gone; blocks normally come every 100 ms. The open is counted in it too.
constexpr auto kCaptureStallBound = std::chrono::milliseconds(2500);
// How often the wait for the device looks for Ctrl-C.
constexpr auto kCaptureWaitStep = std::chrono::milliseconds(100);
constexpr float kFullScale = 32768.0f;

}  // namespace

CaptureDevice::Block NextCapturedBlock(CaptureDevice& capture, const std::string& name) {
  auto waited = std::chrono::milliseconds(0);
  while (!Interrupted()) {
    try {
      if (auto next = capture.Next(kCaptureWaitStep)) return std::move(*next);
    } catch (const CaptureFailed& failure) {
      throw DeviceFailed(failure.what());
    }
    waited += kCaptureWaitStep;
    if (waited >= kCaptureStallBound) {
      throw DeviceFailed("audio device " + Quoted(name) + ": the sound server does not answer");
    }
  }
  return {};
}

void ToFullScale(const std::vector<std::int16_t>& samples, std::size_t count,
                 std::vector<float>& out) {
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = samples[i] / kFullScale;
}

}  // namespace lunt::cli
