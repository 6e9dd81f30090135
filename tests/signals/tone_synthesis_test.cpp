// SPDX-License-Identifier: MIT
#include "tone_synthesis.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rsdt.hpp"
#include "tone_reference.hpp"

namespace lunt {
namespace {

using test::ReferenceSample;

// SampleAt counts from 0 while the tone formula counts from 1, so entry k is the tone's sample k +
// 1.
std::vector<int> FirstSamples(const SignalState& s, std::size_t n) {
  std::vector<int> out;
  for (std::size_t k = 0; k < n; ++k) out.push_back(s.SampleStream.SampleAt(k));
  return out;
}

// `total` covers both tones, whereas SetTiming takes the two lengths separately. The stream has to
// be sized first, two bytes per sample, because GenerateTwoTone leaves an empty stream empty.
SignalState TwoTone(std::int32_t first_samples, std::int32_t total, std::int32_t f1,
                    std::int32_t f2) {
  SignalState s;
  s.SetTiming(first_samples, total - first_samples);
  s.SampleStream.SetSize(2 * static_cast<std::int64_t>(total));
  GenerateTwoTone(s, f1, f2);
  return s;
}

TEST(ToneSynthesis, SingleTonesStartAtIndexOne) {
  // At 8000 samples a second 1000 Hz repeats after 8 samples. Index 1 is an eighth of a cycle,
  // 24575 * 0.7071 = 17377, so a tone does not begin with a zero and the ninth value equals the
  // first.
  EXPECT_EQ(FirstSamples(TwoTone(100, 100, 1000, 1000), 9),
            (std::vector<int>{17377, 24575, 17377, 0, -17377, -24575, -17377, 0, 17377}));
  EXPECT_EQ(FirstSamples(TwoTone(10, 10, 2000, 0), 4), (std::vector<int>{24575, 0, -24575, 0}));
  EXPECT_EQ(FirstSamples(TwoTone(10, 10, 430, 0), 4),
            (std::vector<int>{8143, 15365, 20852, 23983}));
  const SignalState loc = TwoTone(100, 100, 1000, 0);
  EXPECT_EQ(loc.SampleStream.Bytes()[0], 0xE1);
  EXPECT_EQ(loc.SampleStream.Bytes()[1], 0x43);
  // Frequency 0 means silence, which is how a signal goes without its second tone.
  EXPECT_EQ(ToneSample(0, 123), 0);
}

// Every two-tone timing of the modes: segment lengths, the phase running on across the change,
// the stream's size and position.
struct TwoToneCase {
  const char* name;
  // `total` includes first_samples, so the second tone gets the difference.
  std::int32_t first_samples, total, f1, f2;
};

class TwoToneTiming : public ::testing::TestWithParam<TwoToneCase> {};

TEST_P(TwoToneTiming, EverySampleFollowsTheFormulaWithOneRunningIndex) {
  const TwoToneCase& c = GetParam();
  const SignalState s = TwoTone(c.first_samples, c.total, c.f1, c.f2);
  ASSERT_EQ(s.SampleStream.Size(), 2 * c.total);
  EXPECT_EQ(s.SampleStream.Position(), s.SampleStream.Size());
  int first_count = 0;
  for (std::int32_t i = 1; i <= c.total; ++i) {
    // The comparison is strict: index first_samples already belongs to the second tone. With 6000
    // the first tone covers samples 1 to 5999, which is the count checked after the loop. The
    // index i is not reset at the change, so the second tone enters at whatever phase it has at
    // that index.
    const bool first = i < c.first_samples;
    first_count += first;
    ASSERT_EQ(s.SampleStream.SampleAt(static_cast<std::size_t>(i - 1)),
              ReferenceSample(first ? c.f1 : c.f2, i))
        << "sample " << i;
  }
  EXPECT_EQ(first_count, c.first_samples - 1);
}

// GroupTone has equal first and total lengths, so just its last sample, number 20000, falls to the
// second frequency, 0. The names become test name suffixes, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(ModeTimings, TwoToneTiming,
                         ::testing::Values(TwoToneCase{"Dtiv", 6400, 19200, 316, 430},
                                           TwoToneCase{"Sr34", 2000, 4000, 1547, 1071},
                                           TwoToneCase{"Lunt", 6000, 12000, 1071, 1241},
                                           TwoToneCase{"Duty", 800, 1600, 2227, 2295},
                                           TwoToneCase{"GroupTone", 20000, 20000, 700, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToneSynthesis, ModeFourSwitchFallsOnSampleSixThousand) {
  const SignalState s = TwoTone(6000, 12000, 1071, 1241);
  EXPECT_EQ(s.SampleStream.SampleAt(5997), -2735);
  EXPECT_EQ(s.SampleStream.SampleAt(5998), 16382);
  // Stream index 5999 is sample 6000, the first of the 1241 Hz tone: 1241 * 6000 / 8000 = 930.75
  // cycles, where the sine is -1.
  EXPECT_EQ(s.SampleStream.SampleAt(5999), -24575);
  EXPECT_EQ(s.SampleStream.SampleAt(6000), -13797);
}

TEST(ToneSynthesis, GroupToneOfModesTwoAndThreeEndsOnASilentSample) {
  // Sample 20000 is taken from the second tone, 0 Hz; sample 19999 is the last one of the 1400 Hz
  // tone.
  const SignalState s = TwoTone(20000, 20000, 1400, 0);
  EXPECT_EQ(s.SampleStream.SampleAt(19999), 0);
  EXPECT_EQ(s.SampleStream.SampleAt(19998), ReferenceSample(1400, 19999));
}

TEST(ToneSynthesis, TwoToneWritesNothingWithoutSamplesOrStream) {
  SignalState s;
  // The timing is valid here, so the result shows that the generator does not grow an empty stream
  // by itself.
  s.SetTiming(5, 5);
  GenerateTwoTone(s, 1000, 2000);  // empty stream
  EXPECT_EQ(s.SampleStream.Size(), 0);

  // With a zero or negative total the 16 zero bytes and the position must stay as SetSize left
  // them.
  for (const std::int32_t total : {0, -7}) {
    SignalState t;
    t.SampleStream.SetSize(16);
    t.SetTiming(total, 0);
    GenerateTwoTone(t, 1000, 2000);
    EXPECT_EQ(t.SampleStream.Position(), 0);
    EXPECT_EQ(t.SampleStream.Bytes(), std::vector<std::uint8_t>(16, 0));
  }
}

TEST(ToneSynthesis, CircularRunsRestartEveryToneAndGrowTheStream) {
  for (const std::int32_t count : {6, 10}) {
    SCOPED_TRACE(count);
    SignalState s;
    s.SetTiming(6400, 12800);
    // The stream is still empty here: unlike GenerateTwoTone, this generator sizes it itself. The
    // layout is 6400 samples of 430 Hz, then `count` tones of 12800 samples taken from DtivFreqs
    // in table order.
    GenerateCircular(s, count);
    ASSERT_EQ(s.SampleStream.Size(), 2 * (6400 + count * 12800));
    for (std::int32_t i = 1; i <= 6400; ++i) {
      ASSERT_EQ(s.SampleStream.SampleAt(static_cast<std::size_t>(i - 1)), ReferenceSample(430, i));
    }
    for (std::int32_t t = 1; t <= count; ++t) {
      // Tone 3, for example, starts at stream index 6400 + 2 * 12800 = 32000, and its formula
      // index starts again at 1.
      const std::size_t start = 6400 + static_cast<std::size_t>(t - 1) * 12800;
      for (std::int32_t i = 1; i <= 12800; ++i) {
        ASSERT_EQ(s.SampleStream.SampleAt(start + static_cast<std::size_t>(i - 1)),
                  ReferenceSample(DtivFreqs[t], i))
            << "tone " << t << " sample " << i;
      }
    }
  }
}

TEST(ToneSynthesis, CircularRunSizes) {
  SignalState s;
  s.SetTiming(6400, 12800);
  GenerateCircular(s, 6);
  // (6400 + 6 * 12800) samples of two bytes; ten tones give (6400 + 10 * 12800) * 2 = 268800.
  EXPECT_EQ(s.SampleStream.Size(), 166400);
  GenerateCircular(s, 10);
  EXPECT_EQ(s.SampleStream.Size(), 268800);
  // A run shorter than six keeps the six-tone size, with silence after the last tone.
  GenerateCircular(s, 2);
  // The run also has to shrink the stream left by the ten-tone run. Its two tones end at sample
  // 32000, and index 83199 is the last sample of the silence behind them.
  EXPECT_EQ(s.SampleStream.Size(), 166400);
  EXPECT_EQ(s.SampleStream.SampleAt(83199), 0);
  // DtivFreqs has 11 tones, so a run of 12 is refused.
  EXPECT_THROW(GenerateCircular(s, 12), std::invalid_argument);
  EXPECT_THROW(GenerateCircular(s, -1), std::invalid_argument);
}

// `first` and `second` are the segment lengths the fill must set, but f1 and f2 sound together
// over the whole signal, not one after the other; f2 of 0 means a single tone. `begins` lists
// known opening samples and may be empty, which skips that check.
struct FixedCase {
  const char* name;
  std::function<void(SignalState&)> fill;
  std::int32_t first, second, f1, f2;
  std::vector<int> begins;
};

TEST(ToneSynthesis, FixedSignalsSetTheirTimingAndFillTheWholeStream) {
  const std::vector<FixedCase> cases = {
      {"Передача", FillTransmitTone, 20000, 20000, 3100, 0, {15960, -24273, 20954, -7594}},
      {"ДСП", [](SignalState& s) { FillGroupCall(s, 1); }, 20000, 0, 1400, 3100, {}},
      {"ДНЦ", [](SignalState& s) { FillGroupCall(s, 2); }, 20000, 0, 700, 3100, {}},
      {"ЛОК",
       [](SignalState& s) { FillGroupCall(s, 3); },
       20000,
       0,
       1000,
       3100,
       {16669, 151, 19166, -3797}},
      {"РЕМ", [](SignalState& s) { FillGroupCall(s, 4); }, 20000, 0, 2100, 3100, {}},
      {"ОТБ", FillOtbCall, 6000, 6000, 3100, 1139, {17564, -140, 15909, -8994}},
      {"БЛК", FillBlkTone, 6000, 6000, 1343, 0, {21375, 21094, -560, -21646}},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    SignalState s;
    s.SampleStream.SetSize(999999);  // whatever the stream held before
    // Wrong on purpose, like the stream size above: the fill has to replace both, whatever an
    // earlier signal left in the state.
    s.SetTiming(1, 2);
    c.fill(s);
    EXPECT_EQ(s.FirstToneSamples, c.first);
    EXPECT_EQ(s.SecondToneSamples, c.second);
    EXPECT_EQ(s.TotalSamples, c.first + c.second);
    ASSERT_EQ(s.SampleStream.Size(), 2 * s.TotalSamples);
    if (!c.begins.empty()) {
      EXPECT_EQ(FirstSamples(s, c.begins.size()), c.begins);
    }
    for (std::int32_t i = 1; i <= s.TotalSamples; ++i) {
      ASSERT_EQ(s.SampleStream.SampleAt(static_cast<std::size_t>(i - 1)),
                ReferenceSample(c.f1, c.f2, i))
          << "sample " << i;
    }
  }
  SignalState s;
  // Group calls are numbered 1 to 4, the size of the GroupTones table.
  EXPECT_THROW(FillGroupCall(s, 5), std::out_of_range);
}

TEST(ToneSynthesis, NoSampleExceedsThreeQuartersOfFullScale) {
  for (const int f : {316, 1071, 1683, 2000, 2227, 2295, 3100}) {
    for (int i = 1; i <= 8000; ++i) {
      // 24575 is 0.75 * 32767. The sum of two tones has to keep within the same limit as one tone.
      ASSERT_LE(std::abs(ToneSample(f, i)), 24575);
      ASSERT_LE(std::abs(DualToneSample(f, 3100, i)), 24575);
    }
  }
}

// Sample values computed once outside this program, in 60-digit decimal arithmetic with its own
// sine series and its own rounding of halves to even, for a single tone, the short-pair tone, the
// DTIV tone around the switch, a group tone with the pilot and the end of "ОТБ".
TEST(ToneSynthesis, SamplesMatchValuesComputedIndependently) {
  // `samples` are consecutive values beginning at first_index, which counts from 1 as the tone
  // formula does. In the 316 Hz row, which starts at 6395, the sixth value is therefore sample
  // 6400.
  struct Golden {
    std::int32_t f1, f2, first_index;
    std::vector<std::int16_t> samples;
  };
  const Golden golden[] = {
      {1071,
       0,
       1,
       {18319, 24423, 14241, -5436, -21489, -23213, -9458, 10603, 23594, 20852, 4206, -15245}},
      {2295,
       0,
       1,
       {23919, -10985, -18874, 19652, 9849, -24175, 1254, 23599, -12092, -18046, 20380, 8687}},
      {316,
       0,
       6395,
       {-14755, -19131, -22334, -24168, -24522, -23372, -20791, -16935, -12042, -6410, -386, 5662}},
      {1400,
       3100,
       1,
       {18929, -2195, 8555, -15483, -13391, 14745, 188, 14445, -4614, -20976, 6671, -2718}},
      {3100, 1139, 11990, {14353, 11086, 2196, 11688, -20693, -7234, -1400, -5045, 24132, 1603, 0}},
      {1343,
       0,
       1,
       {21375, 21094, -560, -21646, -20801, 1119, 21905, 20498, -1678, -22153, -20184, 2236}},
  };
  for (const Golden& g : golden) {
    for (std::size_t n = 0; n < g.samples.size(); ++n) {
      const auto i = g.first_index + static_cast<std::int32_t>(n);
      // The "ОТБ" row ends at sample 12000, where 3100 Hz has made 4650 cycles and 1139 Hz 1708.5.
      // Both sines cross zero there, hence the final 0.
      const std::int16_t ours = g.f2 == 0 ? ToneSample(g.f1, i) : DualToneSample(g.f1, g.f2, i);
      EXPECT_EQ(ours, g.samples[n]) << g.f1 << "+" << g.f2 << " Hz, sample " << i;
    }
  }
}

}  // namespace
}  // namespace lunt
