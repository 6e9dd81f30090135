// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "keys.hpp"

namespace lunt {

// A tone stretch as a key sends it: its frequencies by rising value and its length.
struct ExpectedSegment {
  std::vector<double> hz;
  double seconds = 0;
};

// A signal some key sends, with every mode whose key sends exactly it under the same name.
struct CatalogueSignal {
  std::vector<std::int32_t> modes;  // in list order
  KeyListing listing;               // as the first of them lists it
  std::vector<ExpectedSegment> segments;
};

// The signals of every key of the mode, or of all four modes, taken from the same key
// catalogue the generators fill: silent stretches dropped, identical signals merged.
std::vector<CatalogueSignal> SignalCatalogue(std::optional<std::int32_t> mode = std::nullopt);

}  // namespace lunt
