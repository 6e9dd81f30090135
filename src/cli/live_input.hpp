// SPDX-License-Identifier: MIT
#pragma once
// Listening on a capture device, as decode --device and check do.

#include <cstdint>
#include <string>
#include <vector>

#include "capture_device.hpp"

namespace lunt::cli {

// Capture runs at the plans' own rate; the sound server converts whatever the device has.
inline constexpr std::uint32_t kCaptureRate = 8000;

// The next captured block; an empty one once Ctrl-C came. Throws DeviceFailed when the device
// failed or has delivered nothing for a bound (a sound server that is paused or gone).
CaptureDevice::Block NextCapturedBlock(CaptureDevice& capture, const std::string& name);

// 16-bit samples as the decoder takes them: 1.0 is full scale.
void ToFullScale(const std::vector<std::int16_t>& samples, std::size_t count,
                 std::vector<float>& out);

}  // namespace lunt::cli
