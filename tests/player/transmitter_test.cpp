// SPDX-License-Identifier: MIT
#include "transmitter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "code_plans.hpp"
#include "expected_signals.hpp"
#include "keys.hpp"
#include "simulated_wave_out.hpp"

namespace lunt {
namespace {

using test::CircularSignal;
using test::FromBytes;
using test::Samples;
using test::SteadySignal;
using test::TwoToneSignal;

// Sends keys through a Transmitter into a simulated wave device and compares what the device
// received, sample for sample, with signals built by the test helpers. A mode is set first, since
// without one the handlers send nothing. A key click then sets its timing, fills the sample stream
// and plays it to the end before it returns, so the device record and State() can be read straight
// after. The message pump runs during playback, and some tests hook it to click keys or switch
// modes in mid-signal.
const std::vector<std::int32_t> kDtiv = {316,  430, 585,  795,  1080, 1470,
                                         2000, 890, 1215, 1360, 1620};

class Transmitting : public ::testing::Test {
 protected:
  // Joins the chunks of all signals since the last ClearRecord, so a test that sends twice clears
  // the record in between to see the second signal alone.
  Samples Heard() const { return FromBytes(device.SubmittedBytes()); }

  // Declared before tx, which is built on it: members are initialised in this order and destroyed
  // in reverse, so the device outlives the transmitter.
  SimulatedWaveOut device;
  Transmitter tx{device};
};

// One key in one mode: the text as ParseKey takes it, and the samples the device must receive for
// it.
struct KeyCase {
  std::int32_t mode;
  std::string key;
  Samples expected;
};

// What each key sends, by mode, as the plans describe it.
std::vector<KeyCase> EveryKeyOfEveryMode() {
  std::vector<KeyCase> cases;
  for (std::int32_t n = 1; n <= 11; ++n) {
    for (std::int32_t m = 1; m <= 11; ++m) {
      // The grid has no keys on its diagonal, which leaves 121 - 11 = 110 of them.
      if (n == m) continue;
      // Grid numbers count from 1 and kDtiv from 0, so "grid:2-1" is 430 followed by 316: 6400
      // samples of the first tone, then 12800 of the second.
      cases.push_back({1, "grid:" + std::to_string(n) + "-" + std::to_string(m),
                       TwoToneSignal(kDtiv[n - 1], kDtiv[m - 1], 19200, 6400)});
    }
  }
  // The calls sound one tone fewer than their number: "circular:7" stops before the seventh kDtiv
  // entry (2000) and "circular:11" before the eleventh (1620).
  cases.push_back({1, "circular:7", CircularSignal({316, 430, 585, 795, 1080, 1470})});
  cases.push_back(
      {1, "circular:11", CircularSignal({316, 430, 585, 795, 1080, 1470, 2000, 890, 1215, 1360})});
  for (const std::int32_t mode : {2, 3, 4}) {
    // Code signals are two equal halves: 6000 samples of each tone in mode 4, 2000 of each in
    // modes 2 and 3.
    const std::int32_t total = mode == 4 ? 12000 : 4000;
    for (std::int32_t k = 1; k <= 30; ++k) {
      const auto plan = CodeButton(mode, k);
      // Every mode has gaps among its 30 code numbers, such as 27 and 28 in mode 4; CodeButton
      // returns an empty result for them.
      if (!plan) continue;
      cases.push_back({mode, "code:" + std::to_string(k),
                       TwoToneSignal(plan->first_freq, plan->second_freq, total, total / 2)});
    }
  }
  const std::vector<std::pair<std::string, std::int32_t>> groups = {
      {"ДСП", 1400}, {"ДНЦ", 700}, {"ЛОК", 1000}, {"РЕМ", 2100}};
  for (const std::int32_t mode : {2, 3}) {
    cases.push_back({mode, "Передача", TwoToneSignal(2227, 2295, 1600, 800)});
    cases.push_back({mode, "Прием", TwoToneSignal(2295, 2227, 1600, 800)});
    for (const auto& [caption, f] : groups) {
      // A group tone has no second part: the first tone takes all 20000 samples and the second
      // frequency is 0.
      cases.push_back({mode, caption, TwoToneSignal(f, 0, 20000, 20000)});
    }
    cases.push_back({mode, "ОТБ", TwoToneSignal(1071, 1207, 4000, 2000)});
    cases.push_back({mode, "БЛК", TwoToneSignal(1207, 1071, 4000, 2000)});
  }
  cases.push_back({4, "Передача", SteadySignal(3100, 0, 40000)});
  // In mode 4 the group tones are not sent alone but together with 3100, over the same 20000
  // samples.
  for (const auto& [caption, f] : groups)
    cases.push_back({4, caption, SteadySignal(f, 3100, 20000)});
  cases.push_back({4, "ОТБ", SteadySignal(3100, 1139, 12000)});
  cases.push_back({4, "БЛК", SteadySignal(1343, 0, 12000)});
  return cases;
}

TEST(KeysOfEveryMode, SendTheirExactSignalWhole) {
  const std::vector<KeyCase> cases = EveryKeyOfEveryMode();
  // 112 keys in mode 1, 3 x 28 codes in modes 2 to 4, 2 x 8 function keys in modes 2 and 3, and 7
  // in mode 4. The check keeps a shortened table from passing unnoticed.
  ASSERT_EQ(cases.size(), 219u);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " " + c.key);
    // Frequencies and timing persist in a Transmitter from key to key, so each case gets a new one
    // and shows that the key needs nothing set by an earlier key.
    SimulatedWaveOut device;
    Transmitter tx(device);
    tx.SetMode(c.mode);
    ASSERT_EQ(Send(tx, ParseKey(c.key, c.mode)), SendResult::kPlayed);
    ASSERT_EQ(FromBytes(device.SubmittedBytes()), c.expected);
    // The stream still holds the signal after playback and must match what the device was given.
    ASSERT_EQ(FromBytes(tx.State().SampleStream.Bytes()), c.expected);
    EXPECT_EQ(device.CutOffBuffers(), 0u);
    EXPECT_FALSE(tx.Playing());
  }
}

TEST(KeysOfEveryMode, CatalogueListsExactlyTheKeysThatSend) {
  std::size_t listed = 0;
  for (std::int32_t mode = 1; mode <= 4; ++mode) listed += KeysOfMode(mode).size();
  // The two lists are compared by number, 219 on each side, so a key added to the catalogue needs
  // its expected signal above as well.
  EXPECT_EQ(listed, EveryKeyOfEveryMode().size());
  // Each plan's codes and function keys; lunt has no "Прием"; DTIV's 11 x 10 grid and two
  // circular calls.
  EXPECT_EQ(KeysOfMode(4).size(), 28u + 7u);
  EXPECT_EQ(KeysOfMode(3).size(), 28u + 8u);
  EXPECT_EQ(KeysOfMode(2).size(), 28u + 8u);
  EXPECT_EQ(KeysOfMode(1).size(), 110u + 2u);
}

TEST_F(Transmitting, TimingCountsAfterEachKindOfKey) {
  struct Row {
    std::int32_t mode;
    const char* key;
    std::int32_t first, second, total;
  };
  // All rows run on one transmitter, so a key must replace the counts its predecessor left:
  // "Передача" in mode 2 has to bring 2000/2000/4000 down to 800/800/1600. Group keys count no
  // second tone, and a circular call keeps the 6400/12800 split of the grid keys although it has
  // more than two tones.
  for (const Row& r :
       {Row{2, "code:1", 2000, 2000, 4000}, Row{2, "Передача", 800, 800, 1600},
        Row{2, "ДСП", 20000, 0, 20000}, Row{3, "ОТБ", 2000, 2000, 4000},
        Row{4, "code:30", 6000, 6000, 12000}, Row{4, "Передача", 20000, 20000, 40000},
        Row{4, "ДНЦ", 20000, 0, 20000}, Row{4, "БЛК", 6000, 6000, 12000},
        Row{1, "grid:1-2", 6400, 12800, 19200}, Row{1, "circular:11", 6400, 12800, 19200}}) {
    SCOPED_TRACE(std::string(r.key));
    tx.SetMode(r.mode);
    ASSERT_EQ(Send(tx, ParseKey(r.key, r.mode)), SendResult::kPlayed);
    EXPECT_EQ(tx.State().FirstToneSamples, r.first);
    EXPECT_EQ(tx.State().SecondToneSamples, r.second);
    EXPECT_EQ(tx.State().TotalSamples, r.total);
    EXPECT_EQ(tx.State().SampleStream.Position(), 0);
  }
}

// Only two-tone keys store a frequency pair. Group tones, the fixed signals of mode 4 and circular
// calls leave the last pair in place, even across a mode switch.
TEST_F(Transmitting, FrequenciesPersistAcrossKeysThatDoNotSetThem) {
  tx.SetMode(2);
  tx.ButtonLUNTClick(16);
  EXPECT_EQ(std::pair(tx.FirstFreq(), tx.SecondFreq()), std::pair(1581, 1547));
  tx.FreeButton12Click(4);  // ДНЦ: the group tone alone
  EXPECT_EQ(std::pair(tx.FirstFreq(), tx.SecondFreq()), std::pair(1581, 1547));
  tx.FreeButton12Click(1);
  EXPECT_EQ(std::pair(tx.FirstFreq(), tx.SecondFreq()), std::pair(2227, 2295));
  tx.SetMode(4);
  tx.FreeButton12Click(7);  // mode-4 ОТБ is a fixed signal
  EXPECT_EQ(std::pair(tx.FirstFreq(), tx.SecondFreq()), std::pair(2227, 2295));
  tx.SetMode(1);
  tx.FreeButton5Click();
  EXPECT_EQ(std::pair(tx.FirstFreq(), tx.SecondFreq()), std::pair(2227, 2295));
  tx.ButtonIVClick(GridTag(2, 1));
  EXPECT_EQ(std::pair(tx.FirstFreq(), tx.SecondFreq()), std::pair(430, 316));
}

TEST_F(Transmitting, GroupKeyThenCodeButtonGoesBackToTheModeTiming) {
  tx.SetMode(2);
  tx.FreeButton12Click(5);
  device.ClearRecord();
  ASSERT_EQ(tx.ButtonLUNTClick(1), SendResult::kPlayed);
  // The group key left 20000 samples without a second tone; the code button has to restore the
  // 4000-sample timing of mode 2 itself, as no mode switch comes between.
  EXPECT_EQ(Heard(), TwoToneSignal(1547, 1071, 4000, 2000));
}

TEST_F(Transmitting, KeysWithoutASignalDoNothing) {
  tx.SetMode(4);
  tx.ButtonLUNTClick(1);
  const auto before = tx.State().SampleStream.Bytes();
  const std::size_t opens = device.Opens();
  EXPECT_EQ(tx.FreeButton12Click(2), SendResult::kNoSignal);  // "Прием" in mode 4
  for (const std::int32_t tag : {0, 9, -1})
    EXPECT_EQ(tx.FreeButton12Click(tag), SendResult::kNoSignal);
  for (const std::int32_t k : {27, 28, 0, 31})
    EXPECT_EQ(tx.ButtonLUNTClick(k), SendResult::kNoSignal);
  EXPECT_EQ(tx.ButtonIVClick(121), SendResult::kNoSignal);
  tx.SetMode(1);
  EXPECT_EQ(tx.FreeButton12Click(1), SendResult::kNoSignal);
  EXPECT_EQ(tx.ButtonLUNTClick(1), SendResult::kNoSignal);
  // Keys without a signal are turned down before the device is opened, and the frequencies of the
  // last real key stay.
  EXPECT_EQ(device.Opens(), opens);
  EXPECT_EQ(tx.FirstFreq(), 1071);
  EXPECT_EQ(tx.SecondFreq(), 1241);
  tx.SetMode(4);
  // Going to mode 1 and back grows the stream from 24000 to 38400 bytes and cuts it again, so the
  // signal at its start must survive both resizes.
  EXPECT_EQ(tx.State().SampleStream.Bytes(), before);
}

TEST_F(Transmitting, HandlersBeforeAnyModeSendNothing) {
  ASSERT_EQ(tx.Mode(), 0);
  for (const SendResult r :
       {tx.ButtonIVClick(GridTag(1, 2)), tx.ButtonLUNTClick(1), tx.FreeButton5Click(),
        tx.FreeButton6Click(), tx.FreeButton12Click(1)}) {
    EXPECT_EQ(r, SendResult::kNoSignal);
  }
  EXPECT_EQ(device.Opens(), 0u);
}

TEST_F(Transmitting, SettingTheCurrentModeChangesNothing) {
  EXPECT_EQ(tx.Mode(), 0);
  EXPECT_TRUE(tx.SetMode(2));
  tx.FreeButton12Click(3);  // leaves the 20000-sample group timing
  // Setting the mode again is not a reset: the group timing stays, with its 20000 samples of 2
  // bytes each in the stream.
  EXPECT_FALSE(tx.SetMode(2));
  EXPECT_EQ(tx.State().TotalSamples, 20000);
  EXPECT_EQ(tx.State().SampleStream.Size(), 40000);
  EXPECT_THROW(tx.SetMode(5), std::invalid_argument);
  // Mode 0 is only the state before the first SetMode and cannot be returned to.
  EXPECT_THROW(tx.SetMode(0), std::invalid_argument);
  EXPECT_EQ(tx.Mode(), 2);
}

TEST_F(Transmitting, ClicksDuringPlaybackAreRefusedAndChangeNothing) {
  tx.SetMode(4);
  std::vector<SendResult> nested;
  std::vector<std::uint8_t> stream_during;
  int pumps = 0;
  tx.SetMessagePump([&] {
    // Acts on the third pump alone, when the signal is under way and chunks are still to come.
    if (++pumps != 3) return;
    const SignalState& s = tx.State();
    // std::tuple holds copies, so later changes to the state behind s cannot alter the snapshot.
    const auto snapshot =
        std::tuple(tx.FirstFreq(), tx.SecondFreq(), s.FirstToneSamples, s.SecondToneSamples,
                   s.TotalSamples, s.SampleStream.Bytes(), s.SampleStream.Position());
    nested = {tx.ButtonLUNTClick(5), tx.ButtonIVClick(3), tx.FreeButton5Click(),
              tx.FreeButton6Click()};
    // Tag 2 has no signal in mode 4, yet it must give kRefused like the rest: a running playback
    // is checked before the key is.
    for (std::int32_t tag = 1; tag <= 8; ++tag) nested.push_back(tx.FreeButton12Click(tag));
    // The fixed signals are refused as well: they would refill the stream under the player.
    for (const SendResult r : {tx.GenerateTransmitTone(), tx.GenerateGroupCall(1),
                               tx.GenerateOtbCall(), tx.GenerateBlkTone()}) {
      nested.push_back(r);
    }
    EXPECT_EQ(snapshot,
              std::tuple(tx.FirstFreq(), tx.SecondFreq(), s.FirstToneSamples, s.SecondToneSamples,
                         s.TotalSamples, s.SampleStream.Bytes(), s.SampleStream.Position()));
  });
  ASSERT_EQ(tx.ButtonLUNTClick(1), SendResult::kPlayed);
  // 4 clicks, 8 function keys and 4 fixed signals make 16.
  EXPECT_EQ(nested, std::vector<SendResult>(16, SendResult::kRefused));
  EXPECT_EQ(device.Opens(), 1u);
  EXPECT_EQ(Heard(), TwoToneSignal(1071, 1241, 12000, 6000));

  // Once the signal is over the next click plays normally.
  tx.SetMessagePump({});
  device.ClearRecord();
  ASSERT_EQ(tx.ButtonLUNTClick(30), SendResult::kPlayed);
  EXPECT_EQ(Heard(), TwoToneSignal(1207, 1071, 12000, 6000));
}

TEST_F(Transmitting, ModeSwitchDuringPlaybackResizesTheStreamUnderThePlayer) {
  tx.SetMode(4);
  int pumps = 0;
  tx.SetMessagePump([&] {
    if (++pumps == 2) {
      // Unlike a click, a mode switch is accepted during playback and takes effect on the stream
      // being played.
      EXPECT_TRUE(tx.SetMode(1));
      EXPECT_EQ(tx.State().SampleStream.Size(), 38400);
    }
  });
  ASSERT_EQ(tx.ButtonLUNTClick(1), SendResult::kPlayed);
  Samples expected = TwoToneSignal(1071, 1241, 12000, 6000);
  expected.resize(19200, 0);  // grown by the switch: silence
  EXPECT_EQ(Heard(), expected);
  EXPECT_EQ(tx.Mode(), 1);
}

TEST_F(Transmitting, ModeSwitchDuringPlaybackToAShorterStreamEndsPlayback) {
  tx.SetMode(1);
  int pumps = 0;
  tx.SetMessagePump([&] {
    if (++pumps == 10) tx.SetMode(2);  // 8000 bytes, already played past
  });
  ASSERT_EQ(tx.ButtonIVClick(GridTag(1, 2)), SendResult::kPlayed);
  // Ten chunks are 20480 bytes, already past the new end at 8000, so the eleventh chunk is empty
  // and adds nothing here.
  EXPECT_EQ(device.SubmittedBytes().size(), 10u * 2048);
  EXPECT_EQ(pumps, 12);  // after each of the 11 chunks, and once more after the close
}

TEST_F(Transmitting, DeviceFailuresReachTheCaller) {
  tx.SetMode(4);
  device.FailNextOpen();
  EXPECT_EQ(tx.ButtonLUNTClick(1), SendResult::kOpenFailed);
  EXPECT_TRUE(device.Submissions().empty());
  device.FailNextOpen(false);
  // The index counts from zero and the record is empty here, so two chunks are accepted and the
  // third is refused in mid-signal.
  device.RefuseWrite(device.Submissions().size() + 2);
  EXPECT_EQ(tx.FreeButton12Click(1), SendResult::kDeviceFailed);
  EXPECT_FALSE(tx.Playing());
  EXPECT_EQ(tx.ButtonLUNTClick(2), SendResult::kPlayed);
}

}  // namespace
}  // namespace lunt
