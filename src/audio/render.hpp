// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "keys.hpp"
#include "tone_synthesis.hpp"

namespace lunt {

// What a click on the key in the mode hands to the wave device, byte for byte: the click runs
// through the real handler and player into a simulated device, whose record is returned.
std::vector<std::uint8_t> RenderKey(std::int32_t mode, const Key& key,
                                    const SignalShaping& shaping = {});

}  // namespace lunt
