// SPDX-License-Identifier: MIT
#include "render.hpp"

#include <stdexcept>

#include "simulated_wave_out.hpp"
#include "transmitter.hpp"

namespace lunt {

// Plays one key through a Transmitter on a fresh simulated device and returns the bytes of its
// submissions, joined in order.
std::vector<std::uint8_t> RenderKey(std::int32_t mode, const Key& key,
                                    const SignalShaping& shaping) {
  SimulatedWaveOut device;
  Transmitter transmitter(device);
  transmitter.SetMode(mode);
  transmitter.State().Shaping = shaping;
  // A key that was not played throws instead of returning a partial record.
  if (Send(transmitter, key) != SendResult::kPlayed) {
    throw std::logic_error("the key " + KeyName(key) + " sent nothing");
  }
  return device.SubmittedBytes();
}

}  // namespace lunt
