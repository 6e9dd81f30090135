// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "commands.hpp"
#include "decoded_call.hpp"

namespace lunt::cli {

// decode --device: the calls heard on the live input, each written as it ends. Throws
// DeviceFailed.
int DecodeDevice(const DecodeRequest& request, std::optional<std::int32_t> mode);

// The least confidence of a call written: the request's, or the decoder's own.
double MinConfidence(const DecodeRequest& request);

// Writes the calls to standard output, as lines or JSON as the request asks.
void PrintCalls(const DecodeRequest& request, const std::vector<DecodedCall>& calls);

}  // namespace lunt::cli
