// SPDX-License-Identifier: MIT
// The WAV writer of our own (used where libsndfile is not, on Windows) writes what libsndfile
// writes, byte for byte, for every key and for the empty signal.
#include <gtest/gtest.h>

#include "keys.hpp"
#include "render.hpp"
#include "wav_writer.hpp"

namespace lunt {
namespace {

TEST(WavWriters, OurOwnWriterGivesLibsndfilesBytes) {
  EXPECT_EQ(RiffWavImage({}), WavImage({}));
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    for (const KeyListing& key : KeysOfMode(mode)) {
      const auto pcm = RenderKey(mode, key.key);
      ASSERT_EQ(RiffWavImage(pcm), WavImage(pcm)) << ModeName(mode) << " " << key.name;
    }
  }
}

}  // namespace
}  // namespace lunt
