// SPDX-License-Identifier: MIT
// decode --device on Windows: there is no capture in this build.
#include "decode_device.hpp"

#include <stdexcept>

namespace lunt::cli {

int DecodeDevice(const DecodeRequest& /*request*/, std::optional<std::int32_t> /*mode*/) {
  throw std::invalid_argument(
      "decode --device is not in the Windows build: record the input to a WAV file and decode "
      "that");
}

}  // namespace lunt::cli
