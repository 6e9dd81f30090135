// SPDX-License-Identifier: MIT
// The decoder against the corpus of every key, clean and through what a bench puts between a
// sender and a receiver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "decoder_corpus.hpp"

namespace lunt::test {
namespace {

constexpr double kRequiredShare = 0.98;


TEST(DecoderCorpus, EveryKeyRenderedCleanIsNamedWithItsTiming) {
  for (const CorpusKey& key : AllKeys()) {
    SCOPED_TRACE(std::to_string(key.mode) + " " + key.listing.name);
    std::vector<std::int16_t> samples(4000, 0);  // 0.5 s of silence first
    const auto signal = RenderSamples(key.mode, key.listing.key, 0, -2.5);
    samples.insert(samples.end(), signal.begin(), signal.end());
    const auto calls = DecodeAll(samples, 8000);
    ASSERT_EQ(calls.size(), 1u);
    const DecodedCall& call = calls.front();
    EXPECT_EQ(call.signal.listing.name, key.listing.name);
    EXPECT_NE(std::find(call.signal.modes.begin(), call.signal.modes.end(), key.mode),
              call.signal.modes.end());
    EXPECT_NEAR(call.start_seconds, 0.5, 0.01);
    EXPECT_NEAR(call.seconds, static_cast<double>(key.listing.Samples()) / 8000, 0.02);
    EXPECT_NEAR(call.frequency_error, 0.0, 1e-4);
    ASSERT_EQ(call.segments.size(), call.signal.segments.size());
    for (std::size_t s = 0; s < call.segments.size(); ++s) {
      const auto& measured = call.segments[s];
      const auto& expected = call.signal.segments[s];
      EXPECT_NEAR(measured.seconds, expected.seconds, 0.02);
      ASSERT_EQ(measured.tones.size(), expected.hz.size());
      for (std::size_t t = 0; t < expected.hz.size(); ++t) {
        EXPECT_NEAR(measured.tones[t].hz, expected.hz[t], 0.05);
        // A single tone is sent at 0.75 of full scale, each tone of a pair at 0.375.
        EXPECT_NEAR(measured.tones[t].dbfs, expected.hz.size() == 1 ? -2.5 : -8.5, 0.3);
      }
    }
  }
}

}  // namespace
}  // namespace lunt::test
