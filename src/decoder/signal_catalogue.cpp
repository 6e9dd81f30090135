// SPDX-License-Identifier: MIT
#include "signal_catalogue.hpp"

#include <algorithm>

#include "tone_synthesis.hpp"

namespace lunt {
namespace {

// Segments without a frequency are skipped, so a listing of silence alone gives an empty result,
// which SignalCatalogue leaves out.
std::vector<ExpectedSegment> SoundingSegments(const KeyListing& listing) {
  std::vector<ExpectedSegment> segments;
  for (const ToneSegment& s : listing.segments) {
    if (s.hz.empty()) continue;  // a key's closing silent sample is not heard
    ExpectedSegment e;
    e.hz.assign(s.hz.begin(), s.hz.end());
    std::sort(e.hz.begin(), e.hz.end());
    e.seconds = static_cast<double>(s.samples) / kSampleRate;
    segments.push_back(std::move(e));
  }
  return segments;
}

// Compares the unfiltered listings, silent segments included: two keys that sound alike but differ
// in their silence stay separate entries.
bool SameSignal(const CatalogueSignal& known, const KeyListing& listing) {
  return known.listing.segments == listing.segments && known.listing.name == listing.name &&
         known.listing.caption == listing.caption;
}

}  // namespace

std::vector<CatalogueSignal> SignalCatalogue(std::optional<std::int32_t> mode) {
  std::vector<CatalogueSignal> catalogue;
  for (std::int32_t m = 1; m <= 4; ++m) {
    // A mode outside 1 to 4 matches no pass and gives an empty catalogue.
    if (mode && *mode != m) continue;
    for (KeyListing& listing : KeysOfMode(m)) {
      const auto known = std::find_if(catalogue.begin(), catalogue.end(),
                                      [&](const auto& c) { return SameSignal(c, listing); });
      if (known != catalogue.end()) {
        // Modes are visited in rising order: a signal first met in mode 1 and again in mode 3
        // holds {1, 3} and keeps mode 1's listing.
        known->modes.push_back(m);
        continue;
      }
      // Taken before the listing is moved into the catalogue below.
      std::vector<ExpectedSegment> segments = SoundingSegments(listing);
      if (segments.empty()) continue;
      catalogue.push_back({{m}, std::move(listing), std::move(segments)});
    }
  }
  return catalogue;
}

}  // namespace lunt
