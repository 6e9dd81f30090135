// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "decoded_call.hpp"

namespace lunt::cli {

// START<TAB>MODE<TAB>KEY<TAB>CAPTION and a newline; MODE lists every mode that has the signal.
std::string CallLine(const DecodedCall& call);
// The same as one JSON object on a line, with what was measured of each segment.
std::string CallJson(const DecodedCall& call);

}  // namespace lunt::cli
