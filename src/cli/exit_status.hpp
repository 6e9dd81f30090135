// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

namespace lunt::cli {

// What lunt-tones exits with.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;    // the audio device or the output (a file, stdout) failed
inline constexpr int kBadInput = 2;  // the arguments were wrong; nothing was written

// The audio device failed; the message says which device and why.
struct DeviceFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace lunt::cli
