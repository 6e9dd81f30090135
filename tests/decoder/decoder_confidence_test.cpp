// SPDX-License-Identifier: MIT
// A call's confidence: graded by the evidence for the key over its nearest rival, and the bar
// below which a call is only a candidate.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decoder_corpus.hpp"

namespace lunt::test {
namespace {

constexpr double kRate = 8000;
constexpr double kAmplitude = 0.4;
constexpr double kSilence = 0.5;
// The bar --help and the README give: calls under it are candidates only.
constexpr double kDocumentedBar = 0.05;
// sip2 code:8 sends 1547 then 1649 Hz for 0.25 s each, code:18 1581 then 1683 Hz.
constexpr double kCode8[] = {1547, 1649};
constexpr double kCode18[] = {1581, 1683};
constexpr double kToneSeconds = 0.25;

// code:8's tones moved `share` of the way (by ratio, each tone on its own) towards code:18's,
// the first one `cut` seconds shorter at its start, after and before silence, in white noise
// at `snr_db` (a tone's power over the noise's in 4 kHz: the whole band at 8000 Hz).
std::vector<float> Code8(double share, double cut, std::optional<double> snr_db,
                         std::uint32_t seed) {
  std::vector<float> samples(static_cast<std::size_t>((kSilence + cut) * kRate), 0.0f);
  double phase = 0;
  for (std::size_t t = 0; t < 2; ++t) {
    const double hz = kCode8[t] * std::pow(kCode18[t] / kCode8[t], share);
    const double seconds = t == 0 ? kToneSeconds - cut : kToneSeconds;
    for (auto n = static_cast<std::size_t>(seconds * kRate); n > 0; --n) {
      samples.push_back(static_cast<float>(kAmplitude * std::sin(phase)));
      phase += 2 * std::numbers::pi * hz / kRate;
    }
  }
  samples.resize(samples.size() + static_cast<std::size_t>(kSilence * kRate), 0.0f);
  if (snr_db) {
    std::mt19937 random(seed);
    const double power = kAmplitude * kAmplitude / 2 / std::pow(10.0, *snr_db / 10);
    std::normal_distribution<double> noise(0.0, std::sqrt(power));
    for (float& s : samples) s += static_cast<float>(noise(random));
  }
  return samples;
}

// The confidence of code:8 found where it was sent, with every candidate shown; 0 when it is
// not found there.
double Code8Confidence(const std::vector<float>& samples, double start) {
  for (const DecodedCall& call : DecodeAll(samples, kRate, 2, 0.0)) {
    if (call.signal.listing.name == "code:8" && std::abs(call.start_seconds - start) <= 0.1)
      return call.confidence;
  }
  return 0;
}

struct Ladder {
  std::string name;
  // Each step weakens the evidence for code:8 further: less SNR, tones nearer code:18's, more
  // of the first tone lost.
  struct Step {
    double share = 0, cut = 0;
    std::optional<double> snr_db;
  };
  std::vector<Step> steps;
};

// Seeds of noise per step: their mean confidence is compared, so that one draw of noise does
// not decide a step.
constexpr std::uint32_t kSeeds = 4;
// Each step lowers the confidence by at least this: it falls, not only stays put.
constexpr double kLeastFall = 0.02;

TEST(DecoderConfidence, FallsStepByStepAsTheEvidenceForTheKeyWeakens) {
  const std::vector<Ladder> ladders = {
      {"white noise, SNR falling",
       {{0, 0, 12.0}, {0, 0, 3.0}, {0, 0, 0.0}, {0, 0, -3.0}, {0, 0, -6.0}, {0, 0, -9.0}}},
      {"detuned towards code:18",
       {{0.0, 0, {}},
        {0.3, 0, {}},
        {0.36, 0, {}},
        {0.4, 0, {}},
        {0.44, 0, {}},
        {0.47, 0, {}},
        {0.5, 0, {}}}},
      {"the same in noise at 10 dB SNR",
       {{0.0, 0, 10.0}, {0.3, 0, 10.0}, {0.4, 0, 10.0}, {0.45, 0, 10.0}, {0.5, 0, 10.0}}},
      {"first tone cut at its start",
       {{0, 0, {}}, {0, 0.05, {}}, {0, 0.08, {}}, {0, 0.11, {}}, {0, 0.14, {}}}},
  };
  for (const Ladder& ladder : ladders) {
    SCOPED_TRACE(ladder.name);
    std::vector<double> means;
    for (const Ladder::Step& step : ladder.steps) {
      double sum = 0;
      const std::uint32_t seeds = step.snr_db ? kSeeds : 1;
      for (std::uint32_t seed = 1; seed <= seeds; ++seed)
        sum += Code8Confidence(Code8(step.share, step.cut, step.snr_db, seed), kSilence + step.cut);
      means.push_back(sum / seeds);
    }
    EXPECT_GT(means.front(), 0.9) << "the first step is clear evidence";
    for (std::size_t i = 1; i < means.size(); ++i) {
      EXPECT_LT(means[i], means[i - 1] - kLeastFall)
          << "step " << i << ": " << means[i - 1] << " then " << means[i];
    }
  }
}

// Along the last stretch towards halfway between code:8 and code:18, the confidence falls
// through the bar: a call above it is named by default, one below it only with
// --min-confidence 0, and the scan holds calls on both sides and close to the bar.
TEST(DecoderConfidence, CandidatesBelowTheBarAreShownOnlyWhenAskedFor) {
  constexpr double kFirstShare = 0.44, kShareStep = 0.0025;
  std::vector<double> confidences;
  for (double share = kFirstShare; share <= 0.5 + 1e-9; share += kShareStep) {
    SCOPED_TRACE(share);
    const std::vector<float> samples = Code8(share, 0, std::nullopt, 0);
    const std::vector<DecodedCall> candidates = DecodeAll(samples, kRate, 2, 0.0);
    const std::vector<DecodedCall> named = DecodeAll(samples, kRate, 2);
    std::vector<DecodedCall> expected;
    for (const DecodedCall& c : candidates) {
      confidences.push_back(c.confidence);
      if (c.confidence >= kDocumentedBar) expected.push_back(c);
    }
    ASSERT_EQ(named.size(), expected.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
      EXPECT_EQ(named[i].signal.listing.name, expected[i].signal.listing.name);
      EXPECT_EQ(named[i].start_seconds, expected[i].start_seconds);
    }
  }
  const auto within = [&](double from, double to) {
    return std::count_if(confidences.begin(), confidences.end(),
                         [&](double c) { return c >= from && c < to; });
  };
  EXPECT_GT(within(kDocumentedBar / 5, kDocumentedBar), 0) << "candidates just under the bar";
  EXPECT_GT(within(kDocumentedBar, 4 * kDocumentedBar), 0) << "calls just over it";
}

}  // namespace
}  // namespace lunt::test
