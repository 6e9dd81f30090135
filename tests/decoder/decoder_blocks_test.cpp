// SPDX-License-Identifier: MIT
// The decoder's result depends on the input alone, not on the blocks it arrives in: a file read
// whole, a pipe that hands over a few bytes at a time, and a device's capture blocks all give the
// same calls, to the last bit of every figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "decoder_corpus.hpp"

namespace lunt::test {
namespace {

constexpr double kLeadSeconds = 0.6;
constexpr double kGapSeconds = 0.8;
// 20 dB under a single tone at -2.5 dBFS: every sample of the spaced calls differs from the
// next, and every call is still named.
constexpr double kToneDbfs = -2.5;
constexpr double kNoiseBelowToneDb = 20;

struct Stream {
  std::vector<float> samples;
  double rate = 8000;
  std::vector<SentCall> sent;
};

// Calls of all four plans, short and long, one and two tones.
std::vector<CorpusKey> SomeKeysOfEachPlan() {
  std::vector<CorpusKey> chosen;
  const std::vector<CorpusKey> keys = AllKeys();
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    std::vector<CorpusKey> of_mode;
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(of_mode),
                 [mode](const CorpusKey& k) { return k.mode == mode; });
    chosen.push_back(of_mode.front());
    chosen.push_back(of_mode[of_mode.size() / 2]);
  }
  return chosen;
}

// Every key one right after the other, as the files of `render all` joined in the order of
// their names give them: each call's last tone runs into the next one's first, so the decoder
// weighs readings that reach past a call's end while the input after it is still arriving.
std::vector<CorpusKey> EveryKeyAsFilesJoined() {
  constexpr std::array<const char*, 4> kModeNames = {"dtiv", "sip2", "sip1", "lunt"};
  const auto file_name = [&](const CorpusKey& k) {
    std::string name = k.listing.name;
    std::replace(name.begin(), name.end(), ':', '_');
    return std::string(kModeNames.at(static_cast<std::size_t>(k.mode - 1))) + "/" + name;
  };
  std::vector<CorpusKey> keys = AllKeys();
  std::sort(keys.begin(), keys.end(),
            [&](const CorpusKey& a, const CorpusKey& b) { return file_name(a) < file_name(b); });
  return keys;
}

// The keys in order, each followed by the gap, at `rate`; with a little white noise if `noisy`.
Stream CallStream(const std::vector<CorpusKey>& keys, double gap_seconds, double rate, bool noisy) {
  Stream stream;
  stream.rate = rate;
  // Spaced calls after a lead of silence; joined ones from the first sample, as joined files.
  std::vector<double> at_8k(static_cast<std::size_t>(gap_seconds > 0 ? kLeadSeconds * 8000 : 0),
                            0.0);
  for (const CorpusKey& key : keys) {
    stream.sent.push_back({key.mode, key.listing.name, static_cast<double>(at_8k.size()) / 8000});
    const auto call = RenderSamples(key.mode, key.listing.key, 0, kToneDbfs);
    at_8k.insert(at_8k.end(), call.begin(), call.end());
    at_8k.resize(at_8k.size() + static_cast<std::size_t>(gap_seconds * 8000), 0.0);
  }
  at_8k.resize(at_8k.size() + static_cast<std::size_t>(kGapSeconds * 8000), 0.0);
  std::mt19937 random(19);
  const double tone_power = std::pow(32768 * std::pow(10.0, kToneDbfs / 20), 2) / 2;
  if (noisy) AddWhiteNoise(at_8k, tone_power / std::pow(10.0, kNoiseBelowToneDb / 10), random);
  stream.samples = ToFloat(Quantised(rate == 8000 ? at_8k : Resampled(at_8k, 8000, rate)));
  return stream;
}

// Block sizes, in frames, as a function of the block's number.
using BlockSizes = std::function<std::size_t(std::size_t)>;

BlockSizes Every(std::size_t frames) {
  return [frames](std::size_t) { return frames; };
}

std::vector<DecodedCall> DecodeInBlocks(const Stream& stream, const BlockSizes& sizes) {
  Decoder decoder(stream.rate);
  std::vector<DecodedCall> calls;
  const std::span<const float> input(stream.samples);
  for (std::size_t at = 0, block = 0; at < input.size(); ++block) {
    const std::size_t n = std::min(sizes(block), input.size() - at);
    for (DecodedCall& c : decoder.Feed(input.subspan(at, n))) calls.push_back(std::move(c));
    at += n;
  }
  for (DecodedCall& c : decoder.Finish()) calls.push_back(std::move(c));
  return calls;
}

// Every figure exactly equal: the same samples must give the same arithmetic.
void ExpectSameCall(const DecodedCall& got, const DecodedCall& whole) {
  SCOPED_TRACE(whole.signal.listing.name + " " + Described(whole));
  EXPECT_EQ(got.signal.listing.name, whole.signal.listing.name);
  EXPECT_EQ(got.signal.modes, whole.signal.modes);
  EXPECT_EQ(got.start_seconds, whole.start_seconds);
  EXPECT_EQ(got.seconds, whole.seconds);
  EXPECT_EQ(got.frequency_error, whole.frequency_error);
  EXPECT_EQ(got.confidence, whole.confidence);
  ASSERT_EQ(got.segments.size(), whole.segments.size());
  for (std::size_t s = 0; s < whole.segments.size(); ++s) {
    const MeasuredSegment& a = got.segments[s];
    const MeasuredSegment& b = whole.segments[s];
    EXPECT_EQ(a.start_seconds, b.start_seconds) << "segment " << s;
    EXPECT_EQ(a.seconds, b.seconds) << "segment " << s;
    ASSERT_EQ(a.tones.size(), b.tones.size()) << "segment " << s;
    for (std::size_t t = 0; t < b.tones.size(); ++t) {
      EXPECT_EQ(a.tones[t].hz, b.tones[t].hz) << "segment " << s << " tone " << t;
      EXPECT_EQ(a.tones[t].dbfs, b.tones[t].dbfs) << "segment " << s << " tone " << t;
      EXPECT_EQ(a.tones[t].snr_db, b.tones[t].snr_db) << "segment " << s << " tone " << t;
    }
  }
}

void ExpectSameCallsInAnyBlocks(const Stream& stream, const std::vector<DecodedCall>& whole) {
  std::mt19937 random(4074);
  std::uniform_int_distribution<std::size_t> any_size(1, 10000);
  std::vector<std::size_t> random_sizes(stream.samples.size());
  std::generate(random_sizes.begin(), random_sizes.end(), [&] { return any_size(random); });
  const struct {
    const char* what;
    BlockSizes sizes;
  } cases[] = {
      {"1 frame", Every(1)},
      {"44 frames", Every(44)},
      {"4074 frames", Every(4074)},
      {"4096 frames", Every(4096)},
      {"65536 frames", Every(65536)},
      // A WAV through a pipe: the first read's 8192 bytes less the 44-byte header.
      {"4074 frames, then 4096", [](std::size_t b) -> std::size_t { return b == 0 ? 4074 : 4096; }},
      {"random sizes", [&](std::size_t b) { return random_sizes[b]; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DecodedCall> calls = DecodeInBlocks(stream, c.sizes);
    ASSERT_EQ(calls.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) ExpectSameCall(calls[i], whole[i]);
  }
}

std::vector<DecodedCall> DecodeWhole(const Stream& stream) {
  return DecodeInBlocks(stream, Every(stream.samples.size()));
}

class DecoderBlocks : public testing::TestWithParam<double> {};

TEST_P(DecoderBlocks, SpacedCallsOfEveryPlanAreTheSameInAnyBlocks) {
  const Stream stream = CallStream(SomeKeysOfEachPlan(), kGapSeconds, GetParam(), true);
  const std::vector<DecodedCall> whole = DecodeWhole(stream);
  const Tally tally = Compare(stream.sent, whole);
  ASSERT_EQ(tally.right, static_cast<std::int32_t>(stream.sent.size()))
      << testing::PrintToString(tally.faults);
  ASSERT_EQ(whole.size(), stream.sent.size()) << testing::PrintToString(tally.faults);
  ExpectSameCallsInAnyBlocks(stream, whole);
}

// Every key without gaps, as the files of `render all` joined give them: long runs of them read
// alike from two places (a call's last tone and the next one's first are a key too), and many
// calls' tones run on into the next one's (the 3100 Hz pilot through six of lunt's keys, 16.5 s).
// At every rate each key is named right or not at all: where a run stays ambiguous, nothing is
// named in it. Whatever is found does not depend on the blocks.
TEST_P(DecoderBlocks, CallsWithoutGapsAreTheSameInAnyBlocks) {
  const Stream stream = CallStream(EveryKeyAsFilesJoined(), 0, GetParam(), false);
  const std::vector<DecodedCall> whole = DecodeWhole(stream);
  const Tally tally = Compare(stream.sent, whole);
  std::printf("every key without gaps at %.0f Hz: %d right, %d wrong, %d missed, %d false\n",
              stream.rate, tally.right, tally.wrong, tally.missed, tally.false_calls);
  EXPECT_EQ(tally.wrong + tally.false_calls, 0) << testing::PrintToString(tally.faults);
  ASSERT_FALSE(whole.empty());
  ExpectSameCallsInAnyBlocks(stream, whole);
}

// 8000 Hz as sent; 11025 Hz, where a frame is not a whole number of hops; 48 kHz through the
// decimator.
INSTANTIATE_TEST_SUITE_P(Rates, DecoderBlocks, testing::Values(8000.0, 11025.0, 48000.0),
                         [](const testing::TestParamInfo<double>& rate) {
                           return std::to_string(static_cast<int>(rate.param)) + "_Hz";
                         });

}  // namespace
}  // namespace lunt::test
