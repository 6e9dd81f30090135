// SPDX-License-Identifier: MIT
// The decoder against the corpus of every key, clean and through what a bench puts between a
// sender and a receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>

#include "decoder_corpus.hpp"
#include "test_names.hpp"

namespace lunt::test {
namespace {

constexpr double kRequiredShare = 0.98;

// The SNR of a sine of `amplitude` (1: full scale) whose only noise is rounding to 16 bits:
// its power A^2 / 2 over the rounding's (2^-15)^2 / 12, all within the 4 kHz of 8000 Hz.
double QuantisationFloorDb(double amplitude) {
  const double step = 1.0 / 32768;
  return 10 * std::log10(amplitude * amplitude / 2 / (step * step / 12));
}
// Below that floor, a clean tone may lose this much: its rounding error is not quite white
// (rounding a periodic sine repeats), and the fit takes a share of the interior's degrees of
// freedom.
constexpr double kRoundingMarginDb = 3;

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
    // Against the key's own segments as the signals layer lists them (held sample by sample
    // against the tone formula by the list's tests), not the decoder's catalogue: the sounding
    // ones, their tones by rising frequency.
    std::vector<ToneSegment> sounding;
    for (ToneSegment segment : key.listing.segments) {
      if (segment.hz.empty()) continue;
      std::sort(segment.hz.begin(), segment.hz.end());
      sounding.push_back(std::move(segment));
    }
    ASSERT_EQ(call.segments.size(), sounding.size());
    for (std::size_t s = 0; s < call.segments.size(); ++s) {
      const auto& measured = call.segments[s];
      const ToneSegment& expected = sounding[s];
      EXPECT_NEAR(measured.seconds, static_cast<double>(expected.samples) / 8000, 0.02);
      ASSERT_EQ(measured.tones.size(), expected.hz.size());
      for (std::size_t t = 0; t < expected.hz.size(); ++t) {
        EXPECT_NEAR(measured.tones[t].hz, expected.hz[t], 0.05);
        // A single tone is sent at 0.75 of full scale, each tone of a pair at 0.375.
        EXPECT_NEAR(measured.tones[t].dbfs, expected.hz.size() == 1 ? -2.5 : -8.5, 0.3);
        // Clean, the noise is the 16-bit rounding's: a twelfth of a step squared.
        EXPECT_GE(measured.tones[t].snr_db,
                  QuantisationFloorDb(expected.hz.size() == 1 ? 0.75 : 0.375) - kRoundingMarginDb);
      }
    }
  }
}

std::string FirstFaults(const Tally& t) {
  std::string text;
  for (std::size_t i = 0; i < t.faults.size() && i < 12; ++i) text += t.faults[i] + "\n";
  return text;
}

// What lies between a sender and a receiver, alone and together. Each keeps its seed, so a
// failure shows again on the next run.
Condition With(std::string name, const std::function<void(Condition&)>& change) {
  Condition c;
  c.name = std::move(name);
  change(c);
  return c;
}

const Condition kConditions[] = {
    With("white noise, 10 dB SNR", [](Condition& c) { c.snr_db = 10; }),
    With("detuned +1.5 %", [](Condition& c) { c.detune_percent = 1.5; }),
    With("detuned -1.5 %", [](Condition& c) { c.detune_percent = -1.5; }),
    With("level -40 dBFS", [](Condition& c) { c.level_dbfs = -40; }),
    With("level -20 dBFS", [](Condition& c) { c.level_dbfs = -20; }),
    With("level 0 dBFS", [](Condition& c) { c.level_dbfs = 0; }),
    With("resampled to 44.1 kHz", [](Condition& c) { c.rate = 44100; }),
    With("resampled to 48 kHz", [](Condition& c) { c.rate = 48000; }),
    With("telephone band and mu-law", [](Condition& c) { c.telephone = true; }),
    With("0.1-2 s of silence first",
         [](Condition& c) {
           c.leading_silence_from = 0.1;
           c.leading_silence_to = 2;
         }),
    With("back to back, 0.3 s gaps", [](Condition& c) { c.back_to_back = true; }),
    With("all of them, 44.1 kHz", [](Condition& c) { c = AllImpairments(c.name, 44100); }),
    With("all of them, 48 kHz", [](Condition& c) { c = AllImpairments(c.name, 48000); }),
};

class DecoderUnderImpairment : public testing::TestWithParam<Condition> {};

// Runs the whole corpus through the condition and prints its figures, as the README quotes
// them; every key is sent once.
Tally RunAndPrint(const Condition& c, std::uint32_t seed) {
  const Tally t = RunCondition(c, seed);
  std::printf("| %s | %d | %d | %d | %d |\n", c.name.c_str(), t.right, t.wrong, t.missed,
              t.false_calls);
  EXPECT_EQ(t.right + t.wrong + t.missed, 219);
  return t;
}

TEST_P(DecoderUnderImpairment, NamesNearlyEveryKeyAndInventsNone) {
  const Condition& c = GetParam();
  const Tally t = RunAndPrint(c, 20261222);
  const std::int32_t sent = t.right + t.wrong + t.missed;
  EXPECT_GE(t.right, kRequiredShare * sent) << FirstFaults(t);
  EXPECT_EQ(t.wrong, 0) << FirstFaults(t);
  EXPECT_EQ(t.false_calls, 0) << FirstFaults(t);
}

INSTANTIATE_TEST_SUITE_P(Corpus, DecoderUnderImpairment, testing::ValuesIn(kConditions),
                         NamedAsPrinted());

// What a receiver's output brings (the corpus's real channels): every key must be named right
// at least this often, and no key named as another. The few classes where this decoder still
// falls short keep a floor of their own, so that they cannot get worse unseen.
constexpr double kRealChannelShare = 0.95;

struct Shortfall {
  const char* condition;
  double least_share;
  std::int32_t most_wrong;
  std::int32_t most_false;
};

// Speech louder than the call: held at what it reaches (211 of 219), over the common bar.
constexpr Shortfall kShortfalls[] = {
    {"speech, -6 dB signal-to-speech", 0.96, 0, 0},
};

class DecoderOnRealChannels : public testing::TestWithParam<Condition> {};

TEST_P(DecoderOnRealChannels, NamesTheKeySentOrNothing) {
  const Condition& c = GetParam();
  const Tally t = RunAndPrint(c, 20261224);
  const std::int32_t sent = t.right + t.wrong + t.missed;
  Shortfall bar{c.name.c_str(), kRealChannelShare, 0, 0};
  for (const Shortfall& s : kShortfalls) {
    if (c.name == s.condition) bar = s;
  }
  EXPECT_GE(t.right, bar.least_share * sent) << FirstFaults(t);
  EXPECT_LE(t.wrong, bar.most_wrong) << FirstFaults(t);
  EXPECT_LE(t.false_calls, bar.most_false) << FirstFaults(t);
}

INSTANTIATE_TEST_SUITE_P(Corpus, DecoderOnRealChannels, testing::ValuesIn(RealChannels()),
                         NamedAsPrinted());

// A sender's clock off by more than the common-error limit (2.5 %) makes a key's tones lie within
// the limit of a neighbouring key of the same shape, a plan step (about 2.2 %) away: the key
// sent is then beyond what the decoder takes, and the neighbour is no answer either.
std::vector<Condition> DetunedPastTheLimit() {
  std::vector<Condition> conditions;
  for (const double percent : {-4.0, -3.5, -3.0, 3.0, 3.5, 4.0}) {
    Condition c;
    c.name = "detuned " + std::to_string(percent).substr(0, percent < 0 ? 4 : 3) + " %";
    c.detune_percent = percent;
    conditions.push_back(c);
  }
  return conditions;
}

class DecoderPastTheClockLimit : public testing::TestWithParam<Condition> {};

TEST_P(DecoderPastTheClockLimit, NamesNoOtherKey) {
  const Tally t = RunAndPrint(GetParam(), 20261224);
  EXPECT_EQ(t.wrong, 0) << FirstFaults(t);
  EXPECT_EQ(t.false_calls, 0) << FirstFaults(t);
}

INSTANTIATE_TEST_SUITE_P(Corpus, DecoderPastTheClockLimit, testing::ValuesIn(DetunedPastTheLimit()),
                         NamedAsPrinted());

// Tones one after another at 8000 Hz, each `seconds` long, at `amplitude` (1.0: full scale),
// after and before `silence` seconds; continuous in phase where one tone follows another.
std::vector<float> ToneSequence(const std::vector<std::pair<double, double>>& hz_and_seconds,
                                double amplitude, double silence) {
  std::vector<float> samples(static_cast<std::size_t>(silence * 8000), 0.0f);
  double phase = 0;
  for (const auto& [hz, seconds] : hz_and_seconds) {
    for (auto n = static_cast<std::size_t>(seconds * 8000); n > 0; --n) {
      samples.push_back(static_cast<float>(amplitude * std::sin(phase)));
      phase += 2 * std::numbers::pi * hz / 8000;
    }
  }
  samples.resize(samples.size() + static_cast<std::size_t>(silence * 8000), 0.0f);
  return samples;
}

// A tone of `hz` times `clock` and `amplitude` for `seconds` at `rate` between `silence` before
// and after, its frequency drifting by `drift` (a fraction) from its start to its end, in white
// noise of variance `noise_power`.
std::vector<float> NoisyTone(double rate, double hz, double clock, double drift, double amplitude,
                             double seconds, double silence, double noise_power,
                             std::uint32_t seed) {
  const auto lead = static_cast<std::size_t>(silence * rate);
  const auto length = static_cast<std::size_t>(seconds * rate);
  std::vector<float> samples(lead + length + lead, 0.0f);
  double phase = 0;
  for (std::size_t n = 0; n < length; ++n) {
    const double f =
        hz * clock * (1 + drift * static_cast<double>(n) / static_cast<double>(length));
    samples[lead + n] = static_cast<float>(amplitude * std::sin(phase));
    phase += 2 * std::numbers::pi * f / rate;
  }
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(noise_power));
  for (float& s : samples) s += static_cast<float>(noise(random));
  return samples;
}

// The SNR of each tone is its power over the noise in a 4 kHz band: for a sine of amplitude A
// in white noise of variance v spread over half the sample rate, A^2 / 2 / (v 4000 / (rate / 2)).
// It holds from noise well above the tone to noise far below it, for a sender whose clock is off
// and drifts, and at other rates than 8000 Hz.
TEST(DecoderMeasures, EachTonesSnrOverTheNoiseInA4kHzBand) {
  constexpr double kAmplitude = 0.25;
  constexpr double kToleranceDb = 1.5;  // a 2.5 s tone's mean power over noise, measured
  struct Case {
    const char* what;
    double rate, clock, drift, snr_db;
  };
  const Case cases[] = {
      {"8000 Hz", 8000, 1, 0, -3},
      {"8000 Hz", 8000, 1, 0, 0},
      {"8000 Hz", 8000, 1, 0, 10},
      {"8000 Hz", 8000, 1, 0, 20},
      {"8000 Hz", 8000, 1, 0, 40},
      {"8000 Hz", 8000, 1, 0, 60},
      {"clock +1.5 %", 8000, 1.015, 0, 20},
      {"clock +1.5 %", 8000, 1.015, 0, 50},
      {"drift 1 %", 8000, 1, 0.01, 20},
      {"drift 1 %", 8000, 1, 0.01, 50},
      {"clock +1.5 %, drift 1 %", 8000, 1.015, 0.01, 50},
      {"16001 Hz", 16001, 1, 0, 10},
      {"16001 Hz", 16001, 1, 0, 50},
      {"48000 Hz", 48000, 1, 0, 10},
      {"48000 Hz", 48000, 1, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.snr_db) + " dB");
    const double in_band = kAmplitude * kAmplitude / 2 / std::pow(10.0, c.snr_db / 10);
    const double noise_power = in_band * (c.rate / 2) / 4000;
    const auto samples = NoisyTone(c.rate, 700, c.clock, c.drift, kAmplitude, 2.5, 0.5, noise_power,
                                   static_cast<std::uint32_t>(c.snr_db + 100));
    const std::vector<DecodedCall> calls = DecodeAll(samples, c.rate);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].signal.listing.name, "key:4");  // ДНЦ: 700 Hz
    ASSERT_EQ(calls[0].segments.size(), 1u);
    EXPECT_NEAR(calls[0].segments[0].tones.at(0).snr_db, c.snr_db, kToleranceDb);
  }
}

// What is heard of a call on either side of what still names it. A late squelch may take up
// to 60 % of a call's first tone (15 % of a call of one tone) as long as 0.3 s of the call is
// still heard; a tone sounds through most of its segment; a switch from one tone to the next
// lies within 30 ms of where the key's lengths put it (the 64 ms frames blur each edge by some
// tens of ms, so the rows lie that far inside or outside). The tones are the plans': lunt
// code:1 sends 1071 then 1241 Hz for 0.75 s each, sip2 "Передача" 2227 then 2295 Hz for 0.1 s
// each, "ДНЦ" of sip1 and sip2 700 Hz for 2.5 s. A call is named from where it is first heard.
TEST(DecoderEdges, ACallIsNamedInsideEachToleranceAndNotBeyondIt) {
  constexpr double kAmplitude = 0.75;  // one tone alone, as the plans send it
  constexpr double kSilence = 0.5;
  constexpr double kStartTolerance = 0.011;
  constexpr double kLengthTolerance = 0.02;
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> tones;
    const char* named;  // nullptr: nothing may be named
  } cases[] = {
      {"lunt code:1 whole", {{1071, 0.75}, {1241, 0.75}}, "code:1"},
      {"lunt code:1, 40 % of the first tone lost", {{1071, 0.45}, {1241, 0.75}}, "code:1"},
      {"lunt code:1, 80 % of the first tone lost", {{1071, 0.15}, {1241, 0.75}}, nullptr},
      {"lunt code:1, the switch 10 ms late", {{1071, 0.76}, {1241, 0.74}}, "code:1"},
      {"lunt code:1, the switch 100 ms late", {{1071, 0.85}, {1241, 0.65}}, nullptr},
      {"lunt code:1, the switch 100 ms early", {{1071, 0.65}, {1241, 0.85}}, nullptr},
      {"sip2 Передача whole", {{2227, 0.1}, {2295, 0.1}}, "key:1"},
      {"sip2 Передача, 70 % of the first tone lost: 0.13 s heard",
       {{2227, 0.03}, {2295, 0.1}},
       nullptr},
      {"ДНЦ 8 % short", {{700, 2.3}}, "key:4"},
      {"ДНЦ 24 % short", {{700, 1.9}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto calls = DecodeAll(ToneSequence(c.tones, kAmplitude, kSilence), 8000);
    if (c.named == nullptr) {
      for (const DecodedCall& call : calls) ADD_FAILURE() << "named " << call.signal.listing.name;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].signal.listing.name, c.named);
    EXPECT_NEAR(calls[0].start_seconds, kSilence, kStartTolerance);
    ASSERT_EQ(calls[0].segments.size(), c.tones.size());
    for (std::size_t s = 0; s < c.tones.size(); ++s) {
      EXPECT_NEAR(calls[0].segments[s].seconds, c.tones[s].second, kLengthTolerance) << s;
    }
  }
}

// Keys sent one right after another, as a sender keyed again at once gives them. Where one
// call's last tone runs into the next call's first at (nearly) the same frequency, the frames
// hear one longer tone and neither call's edge there: each call must still be named, from where
// it was sent, and no other key read across the two (lunt code:30 followed by dtiv grid:5-8 was
// read as dtiv grid:9-5: 1207 then 1071 + 1080 Hz for 0.75 + 0.8 s, nearly its 0.8 + 1.6 s).
// Each run is tried at two levels (the tones' skirts reach further at the higher one).
TEST(DecoderWithoutGaps, EachOfCallsThatRunIntoOneAnotherIsNamed) {
  constexpr double kLeadSeconds = 0.5;
  const struct {
    const char* what;
    std::vector<std::pair<std::int32_t, const char*>> keys;
  } cases[] = {
      {"the same tone: 1215 Hz into 1215 Hz", {{1, "grid:7-9"}, {1, "grid:9-10"}}},
      {"0.8 % apart: 1071 Hz into 1080 Hz", {{4, "code:30"}, {1, "grid:5-8"}}},
      {"0.6 % apart: 1470 Hz into 1479 Hz", {{1, "grid:8-6"}, {4, "code:16"}}},
      {"2 % apart: 1683 Hz into 1649 Hz",
       {{4, "code:15"}, {4, "code:16"}, {4, "code:17"}, {4, "code:18"}}},
      {"the 3100 Hz pilot sounding on through three keys",
       {{4, "key:1"}, {4, "key:5"}, {4, "key:6"}}},
      {"the pilot through every lunt key that has it",
       {{4, "key:3"}, {4, "key:4"}, {4, "key:5"}, {4, "key:6"}, {4, "key:7"}, {4, "key:8"}}},
      {"a circular call into a code: 1470 Hz into 1470 Hz", {{1, "circular:7"}, {1, "grid:6-7"}}},
      {"4.6 % apart, each call's edge timed beside the other's tone: 1479 Hz into 1547 Hz",
       {{2, "code:5"}, {2, "code:6"}, {2, "code:7"}}},
      {"keys of two plans, short and long",
       {{2, "code:2"}, {2, "key:7"}, {1, "grid:9-6"}, {1, "grid:2-7"}, {1, "grid:7-5"}}},
  };
  const std::vector<CorpusKey> all = AllKeys();
  for (const auto& c : cases) {
    for (const double dbfs : {-2.5, -20.0}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(dbfs) + " dBFS");
      std::vector<std::int16_t> samples(static_cast<std::size_t>(kLeadSeconds * 8000), 0);
      std::vector<SentCall> sent;
      for (const auto& [mode, name] : c.keys) {
        const auto key = std::find_if(all.begin(), all.end(), [&](const CorpusKey& k) {
          return k.mode == mode && k.listing.name == name;
        });
        ASSERT_NE(key, all.end()) << name;
        sent.push_back({mode, name, static_cast<double>(samples.size()) / 8000});
        const auto call = RenderSamples(mode, key->listing.key, 0, dbfs);
        samples.insert(samples.end(), call.begin(), call.end());
      }
      samples.resize(samples.size() + static_cast<std::size_t>(kLeadSeconds * 8000), 0);
      const Tally t = Compare(sent, DecodeAll(samples, 8000));
      EXPECT_EQ(t.right, static_cast<std::int32_t>(sent.size())) << FirstFaults(t);
      EXPECT_EQ(t.wrong + t.false_calls, 0) << FirstFaults(t);
    }
  }
}

// A steady plan tone three ЛОК calls long (1000 Hz for 7.5 s) is no run of calls: the one in
// the middle would have no edge heard at all.
TEST(DecoderWithoutGaps, ASteadyToneIsNotReadAsCallsRunningIntoOneAnother) {
  const auto samples = ToneSequence({{1000, 7.5}}, 0.75, 0.5);
  for (const DecodedCall& call : DecodeAll(samples, 8000))
    ADD_FAILURE() << call.signal.listing.name << " " << Described(call);
}

// sip2 code:8 sends 1547 then 1649 Hz, code:18 1581 then 1683 Hz: each tone of one is about 2.1 %
// from the other's. Tones halfway between (by ratio) fit either key equally well at a common
// error of about 1 %: a call that close to two keys is not named, though with the bar at 0 it is
// shown as a candidate of low confidence. A little off the middle, the nearer key is named with
// a full confidence.
TEST(DecoderConfidence, ACallHalfwayBetweenTwoKeysIsNotNamed) {
  const double first = std::sqrt(1547.0 * 1581.0), second = std::sqrt(1649.0 * 1683.0);
  const auto halfway = ToneSequence({{first, 0.25}, {second, 0.25}}, 0.4, 0.5);
  EXPECT_TRUE(DecodeAll(halfway, 8000).empty());
  const auto candidates = DecodeAll(halfway, 8000, std::nullopt, 0.0);
  ASSERT_EQ(candidates.size(), 1u);
  const std::string name = candidates[0].signal.listing.name;
  EXPECT_TRUE(name == "code:8" || name == "code:18") << name;
  EXPECT_LT(candidates[0].confidence, kDefaultMinConfidence);

  const auto nearer = ToneSequence({{1547.0 * 1.004, 0.25}, {1649.0 * 1.004, 0.25}}, 0.4, 0.5);
  const auto calls = DecodeAll(nearer, 8000);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].signal.listing.name, "code:8");
  EXPECT_NEAR(calls[0].frequency_error, 0.004, 0.0005);
  EXPECT_GT(calls[0].confidence, 0.9);
}

// The tones of a key as the signals layer lists them, `amplitude` each (1.0: full scale), after
// and before `silence` seconds, continuous in phase; its first segment's tones moved by `shift_hz`
// and `gain_db` louder.
std::vector<float> ListedTones(const KeyListing& listing, double amplitude, double silence,
                               double shift_hz = 0, double gain_db = 0) {
  std::vector<float> samples(static_cast<std::size_t>(silence * 8000), 0.0f);
  std::vector<double> phases;
  for (std::size_t s = 0; s < listing.segments.size(); ++s) {
    const ToneSegment& segment = listing.segments[s];
    phases.resize(std::max(phases.size(), segment.hz.size()), 0.0);
    const double shift = s == 0 ? shift_hz : 0;
    const double gain = amplitude * (s == 0 ? std::pow(10.0, gain_db / 20) : 1);
    for (std::int32_t n = 0; n < segment.samples; ++n) {
      double value = 0;
      for (std::size_t i = 0; i < segment.hz.size(); ++i) {
        value += gain * std::sin(phases[i]);
        phases[i] += 2 * std::numbers::pi * (segment.hz[i] + shift) / 8000;
      }
      samples.push_back(static_cast<float>(value));
    }
  }
  samples.resize(samples.size() + static_cast<std::size_t>(silence * 8000), 0.0f);
  return samples;
}

const KeyListing& ListedKey(std::int32_t mode, const std::string& name) {
  static const std::vector<CorpusKey> all = AllKeys();
  const auto key = std::find_if(all.begin(), all.end(), [&](const CorpusKey& k) {
    return k.mode == mode && k.listing.name == name;
  });
  if (key == all.end())
    throw std::invalid_argument(name + " is no key of mode " + std::to_string(mode));
  return key->listing;
}

// A tone read over short blocks must also hold its amplitude through quarter-second windows that
// follow its phase, on the whole and in each of them. dtiv grid:6-10 sends 1470 Hz for 0.8 s,
// then 1360 Hz for 1.6 s. With its first tone moved 60-100 Hz down (1370-1410 Hz, 0.7-3.7 % from
// the second) and made louder, the frames and the short blocks hear the two as one tone of about
// 1365-1375 Hz for 2.4 s: ДСП's 1400 Hz (2.5 s) at a clock error of about -2 %, cut short.
// grid:10-6 (1360 then 1470 Hz) with its first tone 50 Hz up reads as ДСП at 1400 Hz itself: the
// louder 1410 Hz tone for 0.8 s, then nothing there for 1.6 s. No single tone holds either
// frequency for the whole stretch, so nothing may be named. Sent as they are, grid:6-10 and ДСП
// are each named.
TEST(DecoderSteadyTones, AToneBlendedFromTwoNeighboursIsNoKey) {
  constexpr double kAmplitude = 0.1;  // -20 dBFS: the louder first tone stays far from clipping
  constexpr double kSilence = 0.3;
  const struct {
    const char* what;
    std::int32_t mode;
    const char* key;
    double shift_hz, gain_db;
    const char* named;  // nullptr: nothing may be named
  } cases[] = {
      {"grid:6-10, its first tone 90 Hz lower and 6 dB louder", 1, "grid:6-10", -90, 6, nullptr},
      {"grid:6-10, its first tone 80 Hz lower and 9 dB louder", 1, "grid:6-10", -80, 9, nullptr},
      {"grid:6-10, its first tone 75 Hz lower and 12 dB louder", 1, "grid:6-10", -75, 12, nullptr},
      {"grid:6-10, its first tone 90 Hz lower and 3 dB louder", 1, "grid:6-10", -90, 3, nullptr},
      {"grid:6-10, its first tone 90 Hz lower and 15 dB louder", 1, "grid:6-10", -90, 15, nullptr},
      {"grid:6-10, its first tone 100 Hz lower and 6 dB louder", 1, "grid:6-10", -100, 6, nullptr},
      {"grid:6-10, its first tone 60 Hz lower and 6 dB louder", 1, "grid:6-10", -60, 6, nullptr},
      {"grid:10-6, its first tone 50 Hz higher and 6 dB louder", 1, "grid:10-6", 50, 6, nullptr},
      {"grid:6-10 as sent", 1, "grid:6-10", 0, 0, "grid:6-10"},
      {"ДСП as sent", 3, "key:3", 0, 0, "key:3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto samples =
        ListedTones(ListedKey(c.mode, c.key), kAmplitude, kSilence, c.shift_hz, c.gain_db);
    const auto calls = DecodeAll(samples, 8000);
    if (c.named == nullptr) {
      for (const DecodedCall& call : calls)
        ADD_FAILURE() << "named " << call.signal.listing.name << " " << Described(call);
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].signal.listing.name, c.named);
    EXPECT_NEAR(calls[0].start_seconds, kSilence, 0.011);
  }
}

// A tone sweeping from 300 to 3400 Hz and back once a second, as loud as the call (the same mean
// power), sounding from `lead` seconds before the call to as long after it: its cycle is `cycle`
// seconds in where the call starts, its phase `phase` where it starts. Where it crosses a plan
// tone the frames lose that tone for a few frames, and the measure of a tone it passes is pulled.
std::vector<float> SweptCall(std::int32_t mode, const std::string& name, double lead, double cycle,
                             double phase) {
  constexpr double kRate = 8000, kFromHz = 300, kToHz = 3400;
  const std::vector<std::int16_t> call = RenderSamples(mode, ListedKey(mode, name).key, 0, -20);
  double power = 0;
  for (const std::int16_t s : call) power += static_cast<double>(s) * s;
  const double amplitude = std::sqrt(2 * power / static_cast<double>(call.size()));
  const auto before = static_cast<std::size_t>(lead * kRate);
  std::vector<double> samples(before + call.size() + before, 0.0);
  std::copy(call.begin(), call.end(), samples.begin() + static_cast<std::ptrdiff_t>(before));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = cycle + (static_cast<double>(i) - static_cast<double>(before)) / kRate;
    const double rising = 1 - std::abs((t - std::floor(t)) * 2 - 1);  // 0 .. 1 .. 0 each second
    phase += 2 * std::numbers::pi * (kFromHz + (kToHz - kFromHz) * rising) / kRate;
    samples[i] += amplitude * std::sin(phase);
  }
  return ToFloat(Quantised(samples));
}

// Under a sweep as loud as the call, the key sent is named or nothing: never another key, and no
// call inside it. sip1 code:6 (1207 then 1649 Hz) was named as code:12 at -2.39 %: each of its
// tones lies 2.2-2.6 % from that key's, and with code:6's own reading spoilt by the sweep that
// reading of the same tones was the only one left (it fits them clearly worse). dtiv circular:7 and
// circular:11 begin as grid:2-1 does (430 then 316 Hz) and go on at 430 Hz: the sweep passing
// 430 Hz just after grid:2-1's end hid that tone from the frames right after it, and grid:2-1
// was named inside the circular call.
TEST(DecoderSweeps, TheKeySentOrNothingUnderASweepAsLoudAsTheCall) {
  const struct {
    std::int32_t mode;
    const char* key;
    double lead, cycle, phase;
  } cases[] = {
      {ModeSip1, "code:6", 3, 0.08, 0},
      {ModeDtiv, "circular:7", 6.3, 0.54, 2},
      {ModeDtiv, "circular:11", 6.3, 0.54, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.key + ", the sweep's cycle " +
                 std::to_string(c.cycle) + " s in at the call");
    const auto calls = DecodeAll(SweptCall(c.mode, c.key, c.lead, c.cycle, c.phase), 8000);
    const Tally t = Compare({{c.mode, c.key, c.lead}}, calls);
    EXPECT_EQ(t.wrong + t.false_calls, 0) << FirstFaults(t);
  }
}

// A radio channel may lose the signal for a moment inside a tone (a fade, a squelch closing): a
// dropout of up to 0.1 s, shorter than any gap between two calls, is bridged and the key named
// where it starts, however little of the tone's segment is left around it.
TEST(DecoderDropouts, AShortSilenceInsideAToneIsBridged) {
  constexpr double kAmplitude = 0.3;
  constexpr double kSilence = 0.3;
  const struct {
    std::int32_t mode;
    const char* key;
    double dropout_at, dropout_seconds;  // from the key's start
  } cases[] = {
      {ModeDtiv, "grid:6-10", 1.6, 0.04},  {ModeDtiv, "grid:6-10", 1.6, 0.08},
      {ModeDtiv, "grid:6-10", 1.6, 0.095}, {ModeDtiv, "grid:6-10", 0.4, 0.09},
      {ModeLunt, "code:1", 1.1, 0.06},     {ModeLunt, "code:1", 0.3, 0.08},
      {ModeSip2, "code:5", 0.2, 0.06},     {ModeSip2, "code:5", 0.3, 0.08},
      {ModeSip2, "key:1", 0.3, 0.08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.key + ", " + std::to_string(c.dropout_seconds) +
                 " s lost at " + std::to_string(c.dropout_at) + " s");
    std::vector<float> samples = ListedTones(ListedKey(c.mode, c.key), kAmplitude, kSilence);
    const auto from = static_cast<std::ptrdiff_t>((kSilence + c.dropout_at) * 8000);
    const auto length = static_cast<std::ptrdiff_t>(c.dropout_seconds * 8000);
    std::fill(samples.begin() + from, samples.begin() + from + length, 0.0f);
    const auto calls = DecodeAll(samples, 8000);
    if (calls.size() != 1) {
      ADD_FAILURE() << calls.size() << " calls";
      continue;
    }
    EXPECT_EQ(calls[0].signal.listing.name, c.key);
    EXPECT_NEAR(calls[0].start_seconds, kSilence, 0.011);
  }
}

// One key at -20 dBFS after 0.3 s of silence and before 0.5 s, in white noise `snr_db` under
// the key's mean power (over the whole 4 kHz band), from `seed`.
std::vector<std::int16_t> KeyInWhiteNoise(std::int32_t mode, const std::string& name, double snr_db,
                                          std::uint32_t seed) {
  const std::vector<std::int16_t> call = RenderSamples(mode, ListedKey(mode, name).key, 0, -20);
  double power = 0;
  for (const std::int16_t s : call) power += static_cast<double>(s) * s;
  power /= static_cast<double>(call.size());
  std::vector<double> samples(static_cast<std::size_t>(0.3 * 8000), 0.0);
  samples.insert(samples.end(), call.begin(), call.end());
  samples.resize(samples.size() + static_cast<std::size_t>(0.5 * 8000), 0.0);
  std::mt19937 random(seed);
  AddWhiteNoise(samples, power / std::pow(10.0, snr_db / 10), random);
  return Quantised(samples);
}

// Deep in noise a tone or a whole segment of a call may go unheard by the frames; what is left
// must not be named as another key. ЛУНТ "ДСП", "ЛОК" and "ДНЦ-Р" send 1400, 1000 or 2100 Hz
// with the 3100 Hz pilot, for as long as СИП-1's and СИП-2's keys of the same tone alone: where
// the frames missed the pilot, the СИП key was named (the pilot's absence never shown). dtiv
// grid:2-1 (430 then 316 Hz) is how circular:7 and circular:11 begin, and circular:7 how
// circular:11 begins: the shorter key was named for the longer one, and the longer one as well
// from the same tones. Each of those is a seed and an SNR at which this showed; the keys that
// send the tone alone, and grid:2-1 itself, are still named where the noise lets them be heard.
TEST(DecoderDeepNoise, WhatIsLeftOfACallIsNotNamedAsAnotherKey) {
  const struct {
    std::int32_t mode;
    const char* key;
    double snr_db;
    std::uint32_t seed;
    bool named;  // else nothing but the key may be named
  } cases[] = {
      {ModeLunt, "key:3", -7, 1, false},        {ModeLunt, "key:3", -7, 2, false},
      {ModeLunt, "key:5", -7, 1, false},        {ModeLunt, "key:5", -7, 2, false},
      {ModeLunt, "key:6", -7, 3, false},        {ModeLunt, "key:6", -7, 10, false},
      {ModeDtiv, "circular:7", -10, 1, false},  {ModeDtiv, "circular:11", -9, 6, false},
      {ModeDtiv, "circular:11", -10, 1, false}, {ModeDtiv, "circular:11", -10, 13, false},
      {ModeSip2, "key:3", -3, 1, true},         {ModeSip1, "key:5", -3, 2, true},
      {ModeSip2, "key:6", -3, 3, true},         {ModeDtiv, "grid:2-1", -3, 2, true},
      {ModeDtiv, "circular:7", -3, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.key + " at " +
                 std::to_string(std::lround(c.snr_db)) + " dB SNR, seed " + std::to_string(c.seed));
    const Tally t = Compare({{c.mode, c.key, 0.3}},
                            DecodeAll(KeyInWhiteNoise(c.mode, c.key, c.snr_db, c.seed), 8000));
    EXPECT_EQ(t.wrong + t.false_calls, 0) << FirstFaults(t);
    if (c.named) {
      EXPECT_EQ(t.right, 1) << FirstFaults(t);
    }
  }
}

// A 48 kHz recording is decoded at 8 kHz: what lies above 4 kHz must be filtered out first, or
// it folds back into the plans' band. sip2 code:1 sends 1547 then 1071 Hz; its mirror image
// about 4 kHz (6453 then 6929 Hz) would fold onto exactly those tones.
TEST(DecoderQuiet, NothingAbove4kHzFoldsBackOntoThePlansTones) {
  constexpr double kRate = 48000;
  std::vector<float> samples(static_cast<std::size_t>(0.5 * kRate), 0.0f);
  double phase = 0;
  for (const double hz : {8000.0 - 1547, 8000.0 - 1071}) {
    for (auto n = static_cast<std::size_t>(0.25 * kRate); n > 0; --n) {
      samples.push_back(static_cast<float>(0.7 * std::sin(phase)));
      phase += 2 * std::numbers::pi * hz / kRate;
    }
  }
  samples.resize(samples.size() + static_cast<std::size_t>(0.5 * kRate), 0.0f);
  const std::vector<DecodedCall> calls = DecodeAll(samples, kRate);
  EXPECT_TRUE(calls.empty()) << calls.front().signal.listing.name;
}

constexpr double kNoiseSeconds = 60;

std::vector<double> WhiteNoise(double dbfs, std::mt19937& random) {
  std::vector<double> samples(static_cast<std::size_t>(kNoiseSeconds * 8000), 0.0);
  AddWhiteNoise(samples, std::pow(32768 * std::pow(10.0, dbfs / 20), 2), random);
  return samples;
}

// Pink noise by Paul Kellet's filter of white noise.
std::vector<double> PinkNoise(double dbfs, std::mt19937& random) {
  const std::vector<double> white = WhiteNoise(dbfs, random);
  std::vector<double> pink(white.size());
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (std::size_t i = 0; i < white.size(); ++i) {
    const double w = white[i];
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    pink[i] = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.2;
    b6 = w * 0.115926;
  }
  return pink;
}

TEST(DecoderQuiet, NoCallInNoiseOrTonesOutsideThePlans) {
  std::mt19937 random(1222);
  const struct {
    std::string what;
    std::vector<double> samples;
  } inputs[] = {
      {"white noise at -3 dBFS", WhiteNoise(-3, random)},
      {"white noise at -30 dBFS", WhiteNoise(-30, random)},
      {"white noise at -55 dBFS", WhiteNoise(-55, random)},
      {"pink noise at -6 dBFS", PinkNoise(-6, random)},
      {"pink noise at -40 dBFS", PinkNoise(-40, random)},
      {"tones outside the plans", OffPlanTones(kNoiseSeconds, random)},
  };
  for (const auto& input : inputs) {
    const auto calls = DecodeAll(Quantised(input.samples), 8000);
    EXPECT_TRUE(calls.empty()) << input.what << ": " << calls.size() << " calls, the first "
                               << (calls.empty() ? "" : calls.front().signal.listing.name);
  }
}

}  // namespace
}  // namespace lunt::test
