// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "input_stream.hpp"
#include "sound_input.hpp"
#include "wav_stream.hpp"

namespace lunt::cli {

// Frames of `format` read in order as they arrive: headerless samples, or the samples of a WAV
// stream (`data_bytes` of them, when its header tells; else to the end).
std::unique_ptr<SoundInput> OpenPcmStream(std::unique_ptr<InputStream> input,
                                          const PcmFormat& format,
                                          std::optional<std::uint64_t> data_bytes);

}  // namespace lunt::cli
