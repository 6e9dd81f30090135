// SPDX-License-Identifier: MIT
// The WAV files lunt-tones writes are libsndfile's, byte for byte, for every key and for the
// empty signal, though written without it.
#include <gtest/gtest.h>

#include "keys.hpp"
#include "libsndfile_wav.hpp"
#include "render.hpp"
#include "wav_writer.hpp"

namespace lunt {
namespace {

TEST(WavWriter, GivesLibsndfilesBytes) {
  EXPECT_EQ(WavImage({}), test::LibsndfileWavImage({}));
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    for (const KeyListing& key : KeysOfMode(mode)) {
      const auto pcm = RenderKey(mode, key.key);
      ASSERT_EQ(WavImage(pcm), test::LibsndfileWavImage(pcm)) << ModeName(mode) << " " << key.name;
    }
  }
}

}  // namespace
}  // namespace lunt
