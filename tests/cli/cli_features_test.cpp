// SPDX-License-Identifier: MIT
// What a bench technician asks of lunt-tones beyond one nominal key: detuned and quieter
// signals measured as an instrument would, all keys as files, a list a script can parse, the
// playback devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "expected_signals.hpp"
#include "keys.hpp"
#include "libsndfile_wav.hpp"
#include "render.hpp"
#include "rendered_samples.hpp"
#include "shaped_signals.hpp"
#include "shell_command.hpp"
#include "tone_measure.hpp"

namespace lunt {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;

using test::RenderedSamples;

const KeyListing& Listing(std::int32_t mode, const std::string& name) {
  static std::map<std::int32_t, std::vector<KeyListing>> all;
  auto& keys = all[mode];
  if (keys.empty()) keys = KeysOfMode(mode);
  for (const KeyListing& k : keys) {
    if (k.name == name) return k;
  }
  throw std::logic_error("no key " + name);
}

// One key of each kind of signal: two tones, the short pair, a single tone, a tone with the
// pilot, the pilot alone, a circular run.
const std::vector<std::pair<std::string, std::string>> kKinds = {
    {"lunt", "code:1"}, {"sip2", "key:1"}, {"sip1", "key:5"},
    {"lunt", "key:3"},  {"lunt", "key:1"}, {"dtiv", "circular:7"},
};

TEST(Detune, EverySegmentSoundsAtTheScaledFrequency) {
  constexpr double kTolerance = 0.002;  // 0.2 %, as a receiver's tolerance test needs
  for (const double percent : {-1.5, 2.0, 10.0}) {
    for (const auto& [mode, key] : kKinds) {
      SCOPED_TRACE(mode + " " + key + " detune " + std::to_string(percent));
      const test::Samples s = RenderedSamples({mode, key, "--detune", std::to_string(percent)});
      const KeyListing& k = Listing(ParseMode(mode), key);
      ASSERT_EQ(s.size(), static_cast<std::size_t>(k.Samples()));  // same durations
      std::size_t at = 0;
      for (const ToneSegment& seg : k.segments) {
        for (const std::int32_t f : seg.hz) {
          const double expected = f * (1 + percent / 100);
          const double measured = test::PeakFrequency(
              s, at, at + static_cast<std::size_t>(seg.samples), expected, expected * 0.01);
          EXPECT_NEAR(measured, expected, expected * kTolerance) << f << " Hz";
        }
        at += static_cast<std::size_t>(seg.samples);
      }
    }
  }
}

TEST(Level, PeakIsTheNominalPeakScaled) {
  for (const double db : {-6.0, -20.0, -60.0}) {
    for (const auto& [mode, key] : kKinds) {
      SCOPED_TRACE(mode + " " + key + " level " + std::to_string(db));
      const test::Samples nominal = RenderedSamples({mode, key});
      const test::Samples quiet = RenderedSamples({mode, key, "--level", std::to_string(db)});
      ASSERT_EQ(quiet.size(), nominal.size());
      const auto peak = [](const test::Samples& s) {
        int p = 0;
        for (const std::int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
        return p;
      };
      EXPECT_NEAR(peak(quiet), peak(nominal) * std::pow(10.0, db / 20), 1.0);
    }
  }
}

// The same kinds by their definitions, as stretches of tones.
const std::vector<std::tuple<std::string, std::string, std::vector<test::Stretch>>> kDefinitions = {
    {"lunt", "code:1", test::TwoToneStretches(1071, 1241, 12000, 6000)},
    {"sip2", "key:1", test::TwoToneStretches(2227, 2295, 1600, 800)},
    {"sip1", "key:5", test::TwoToneStretches(1000, 0, 20000, 20000)},
    {"lunt", "key:3", test::SteadyStretches({1400, 3100}, 20000)},
    {"lunt", "key:1", test::SteadyStretches({3100}, 40000)},
    {"dtiv", "circular:7", test::RunStretches({430, 316, 430, 585, 795, 1080, 1470}, 6400, 12800)},
};

// Every sample, not only the peak: the level and the detune act on the exact value, which is
// rounded once, as the nominal samples are.
TEST(Shaping, EverySampleIsTheShapedValueRoundedOnce) {
  const std::vector<test::Shape> shapes = {{0, -6},   {1.5, -0.5}, {-3.3, -20.5},
                                           {10, -60}, {-10, 0},    {0.01, -0.01}};
  for (const auto& [mode, key, stretches] : kDefinitions) {
    for (const test::Shape& shape : shapes) {
      const std::string detune = std::to_string(static_cast<double>(shape.detune_percent));
      const std::string level = std::to_string(static_cast<double>(shape.level_db));
      SCOPED_TRACE(mode + " " + key + " --detune " + detune + " --level " + level);
      const test::Samples s = RenderedSamples({mode, key, "--detune", detune, "--level", level});
      EXPECT_EQ(test::CheckRoundedOnce(test::Exact(stretches, shape), s), "");
    }
  }
}

TEST(Shaping, WithoutOptionsOrAtZeroTheBytesAreTheNominalOnes) {
  for (const auto& [mode, key] : kKinds) {
    SCOPED_TRACE(mode + " " + key);
    const std::int32_t m = ParseMode(mode);
    const auto engine = RenderKey(m, ParseKey(key, m));
    const test::Samples plain = RenderedSamples({mode, key});
    EXPECT_EQ(plain, test::FromBytes(engine));
    EXPECT_EQ(RenderedSamples({mode, key, "--detune", "0", "--level", "0"}), plain);
  }
  for (const auto& bad : std::vector<std::vector<std::string>>{{"--detune", "10.5"},
                                                               {"--detune", "-11"},
                                                               {"--level", "1"},
                                                               {"--level", "-61"},
                                                               {"--detune", "x"},
                                                               {"--detune", "0.5x"},
                                                               {"--level", "-6dB"},
                                                               {"--level", ""},
                                                               {"--detune", "0x1"}}) {
    std::vector<std::string> words = {LUNT_TONES, "render", "lunt", "code:1", "--raw"};
    words.insert(words.end(), bad.begin(), bad.end());
    EXPECT_EQ(test::Run(words).status, 2) << bad[0] << " " << bad[1];
  }
}

// FROM, then one STEP at a time towards TO, TO itself included when a whole number of steps
// reaches it, as the test counts them in decimal.
std::vector<double> DecimalSteps(int from_hundredths, int to_hundredths, int step_hundredths) {
  std::vector<double> steps;
  const int direction = to_hundredths >= from_hundredths ? 1 : -1;
  for (int v = from_hundredths; direction * (to_hundredths - v) >= 0;
       v += direction * step_hundredths) {
    steps.push_back(v / 100.0);
  }
  return steps;
}

// The sweep's steps as the player names them, on the null device (which plays at once).
TEST(Sweep, StepsRunFromFromTowardsToInEitherDirection) {
  const struct {
    const char* sweep;
    std::vector<double> steps;
  } cases[] = {
      {"-3:3:0.5", DecimalSteps(-300, 300, 50)},
      {"3:-3:0.5", DecimalSteps(300, -300, 50)},
      {"0:1:0.3", DecimalSteps(0, 90, 30)},
      {"0.1:0.3:0.1", DecimalSteps(10, 30, 10)},  // 0.2 / 0.1 is just below 2 in binary
      {"-0.7:-0.7:1", {-0.7}},
      {"+2:1.5:0.25", DecimalSteps(200, 150, 25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sweep);
    const test::Outcome r = test::Run({LUNT_TONES, "play", "sip2", "key:1", "--sweep-detune",
                                       c.sweep, "--gap", "0", "--device", "null"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<double> named = test::NamedSteps(r.err);
    ASSERT_EQ(named.size(), c.steps.size()) << r.err;
    for (std::size_t n = 0; n < named.size(); ++n) EXPECT_NEAR(named[n], c.steps[n], 0.001) << n;
  }
}

// Parsed before any device is opened: a sweep that is taken fails at the missing device (1) and
// says how many signals it was to play; one that is not taken is bad input (2).
TEST(Sweep, EveryFormIsCheckedBeforeThePlay) {
  const struct {
    const char* sweep;
    int status;
    int signals;  // of the sweep, when taken
  } cases[] = {
      {"-10:10:0.01", 1, 2001},
      {"10:-10:0.5", 1, 41},
      {"-10:10:0.0099", 2, 0},
      {"0.5x:1:0.5", 2, 0},
      {"0:1:0.5x", 2, 0},
      {"0:1x:0.5", 2, 0},
      {"0:1", 2, 0},
      {"0:1:0.5:1", 2, 0},
      {"0:1:0", 2, 0},
      {"0:1:-0.5", 2, 0},
      {"-10.5:0:1", 2, 0},
      {"0:10.01:1", 2, 0},
      {"::", 2, 0},
      {"", 2, 0},
      {"0:1:nan", 2, 0},
      {"0:inf:1", 2, 0},
      {"1 :2:1", 2, 0},
      {"0,5:1:0.5", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("--sweep-detune '") + c.sweep + "'");
    const test::Outcome r = test::Run({LUNT_TONES, "play", "sip2", "key:1", "--sweep-detune",
                                       c.sweep, "--device", "lunt_no_such_device"});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 2) {
      EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    } else {
      EXPECT_NE(r.err.find("signal 1 of " + std::to_string(c.signals) + " "), std::string::npos)
          << r.err;
    }
  }
  const test::Outcome both = test::Run({LUNT_TONES, "play", "sip2", "key:1", "--sweep-detune",
                                        "0:1:1", "--detune", "1", "--device", "null"});
  EXPECT_EQ(both.status, 2) << both.err;
}

TEST(Numbers, NotANumberAndTheInfinitiesAreRefusedByEveryOption) {
  // Accepted, NaN would render and play silence, exit 0: read as a signal sent when none was.
  const std::vector<std::vector<std::string>> options = {
      {"render", "lunt", "code:1", "--raw", "--detune"},
      {"render", "lunt", "code:1", "--raw", "--level"},
      {"play", "lunt", "code:1", "--device", "null", "--detune"},
      {"play", "lunt", "code:1", "--device", "null", "--level"},
      {"play", "lunt", "code:1", "--device", "null", "--gap"},
      {"decode", "--raw", "/dev/null", "--rate"},
      {"decode", "--device", "null", "--seconds"},
  };
  for (const auto& words : options) {
    for (const std::string value : {"nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e999"}) {
      std::vector<std::string> line = {LUNT_TONES};
      line.insert(line.end(), words.begin(), words.end());
      line.push_back(value);
      const test::Outcome r = test::Run(line);
      EXPECT_EQ(r.status, 2) << test::CommandLine(line);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    }
  }
  for (const std::string sweep : {"nan:1:0.5", "0:inf:0.5", "0:1:nan", "-inf:1:1"}) {
    const test::Outcome r = test::Run(
        {LUNT_TONES, "play", "lunt", "code:1", "--device", "null", "--sweep-detune", sweep});
    EXPECT_EQ(r.status, 2) << sweep;
    EXPECT_EQ(test::Lines(r.err), 1) << r.err;
  }
}

TEST(BatchRender, AllKeysAsFilesEachAsTheSingleRenderWritesIt) {
  const fs::path dir = fs::temp_directory_path() / ("lunt-batch-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const test::Outcome r = test::Run({LUNT_TONES, "render", "all", "-d", dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t files = 0;
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    for (const KeyListing& k : KeysOfMode(mode)) {
      std::string name = k.name;
      std::replace(name.begin(), name.end(), ':', '_');
      const fs::path file = dir / ModeName(mode) / (name + ".wav");
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(ReadFile(file), test::LibsndfileWavImage(RenderKey(mode, k.key))) << file;
      ++files;
    }
  }
  std::size_t on_disk = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) on_disk += e.is_regular_file();
  EXPECT_EQ(on_disk, files);
  // A few against the single command itself, and one mode alone.
  for (const auto& [mode, key, file] : {std::tuple("lunt", "code:1", "lunt/code_1.wav"),
                                        std::tuple("dtiv", "grid:2-1", "dtiv/grid_2-1.wav"),
                                        std::tuple("sip2", "key:1", "sip2/key_1.wav")}) {
    const fs::path single = dir / "single.wav";
    ASSERT_EQ(test::Run({LUNT_TONES, "render", mode, key, "-o", single.string()}).status, 0);
    EXPECT_EQ(ReadFile(single), ReadFile(dir / file)) << file;
  }
  const fs::path one_mode = dir / "only";
  ASSERT_EQ(test::Run({LUNT_TONES, "render", "dtiv", "all", "-d", one_mode.string()}).status, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(one_mode), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadFile(one_mode / "dtiv" / "circular_7.wav"), ReadFile(dir / "dtiv/circular_7.wav"));
  for (const auto& bad :
       std::vector<std::vector<std::string>>{{"render", "all"},
                                             {"render", "all", "code:1", "-d", dir.string()},
                                             {"render", "lunt", "all", "-o", "x.wav"},
                                             {"render", "lunt", "code:1", "-d", "x"}}) {
    std::vector<std::string> words = {LUNT_TONES};
    words.insert(words.end(), bad.begin(), bad.end());
    EXPECT_EQ(test::Run(words).status, 2) << test::CommandLine(words);
  }
  fs::remove_all(dir);
}

// A key whose file cannot be written stops the batch there: every file before it is in place
// and whole, none after it is made, and no temporary file is left.
TEST(BatchRender, AFailureKeepsEveryFileBeforeItWholeAndLeavesNoTemporaryFile) {
  const fs::path dir = fs::temp_directory_path() / ("lunt-batch-fail-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sip1" / "code_2.wav");  // a folder where the file should go
  const test::Outcome r = test::Run({LUNT_TONES, "render", "all", "-d", dir.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(test::Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("code_2.wav"), std::string::npos) << r.err;
  bool before_failure = true;
  std::size_t kept = 0;
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    for (const KeyListing& k : KeysOfMode(mode)) {
      std::string name = k.name;
      std::replace(name.begin(), name.end(), ':', '_');
      const fs::path file = dir / ModeName(mode) / (name + ".wav");
      if (mode == 3 && name == "code_2") {
        before_failure = false;
        continue;
      }
      if (before_failure) {
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(ReadFile(file), test::LibsndfileWavImage(RenderKey(mode, k.key))) << file;
        ++kept;
      } else {
        EXPECT_FALSE(fs::exists(file)) << file;
      }
    }
  }
  EXPECT_GT(kept, 64u) << "more files than one group synced together";
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().rfind(".lunt-", 0), std::string::npos) << e.path();
  }
  fs::remove_all(dir);
}

// "MODE key" -> caption, from the text form of `list`.
std::map<std::string, std::string> TextListCaptions() {
  const test::Outcome r = test::Run({LUNT_TONES, "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> captions;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    if (cells.size() >= 3) captions[cells[0] + " " + cells[1]] = cells[2];
  }
  return captions;
}

TEST(JsonList, DescribesEveryKeyAsRenderSendsIt) {
  const test::Outcome r = test::Run({LUNT_TONES, "list", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json keys = nlohmann::json::parse(r.out);
  ASSERT_TRUE(keys.is_array());
  ASSERT_EQ(keys.size(), 219u);
  // The captions of the text list, which the window's tests hold against the plans' own texts.
  const std::map<std::string, std::string> text_captions = TextListCaptions();
  for (const nlohmann::json& k : keys) {
    const std::string mode = k.at("mode"), key = k.at("key");
    SCOPED_TRACE(mode + " " + key);
    const std::int32_t m = ParseMode(mode);
    const auto text = text_captions.find(std::to_string(m) + " " + key);
    ASSERT_NE(text, text_captions.end());
    EXPECT_EQ(k.at("caption"), text->second);
    std::int64_t sum = 0;
    for (const nlohmann::json& t : k.at("tones")) {
      EXPECT_LE(t.at("hz").size(), 2u);
      sum += t.at("samples").get<std::int64_t>();
    }
    EXPECT_EQ(sum, k.at("samples").get<std::int64_t>());
    EXPECT_EQ(2 * sum, static_cast<std::int64_t>(RenderKey(m, ParseKey(key, m)).size()));
  }
  const nlohmann::json otb =
      nlohmann::json::parse(test::Run({LUNT_TONES, "list", "lunt", "--json"}).out);
  const auto found = std::find_if(otb.begin(), otb.end(),
                                  [](const nlohmann::json& k) { return k.at("key") == "key:7"; });
  ASSERT_NE(found, otb.end());
  EXPECT_EQ(found->at("tones"), nlohmann::json::parse(R"([{"hz":[3100,1139],"samples":12000}])"));
  EXPECT_EQ(found->at("hint"), "1139 + 3100");
}

// Each segment of the list holds exactly the tones it names, sample for sample by the formula,
// from its first sample to its last: a boundary one sample off shows at that sample. Its index
// runs on from the start of the signal or starts afresh, as the kind of signal has it.
TEST(JsonList, EverySegmentHoldsTheTonesItNamesToTheSample) {
  const test::Outcome r = test::Run({LUNT_TONES, "list", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const nlohmann::json& k : nlohmann::json::parse(r.out)) {
    const std::string mode = k.at("mode"), key = k.at("key");
    SCOPED_TRACE(mode + " " + key);
    const std::int32_t m = ParseMode(mode);
    const test::Samples s = test::FromBytes(RenderKey(m, ParseKey(key, m)));
    std::int32_t at = 0;
    for (const nlohmann::json& t : k.at("tones")) {
      const auto n = t.at("samples").get<std::int32_t>();
      ASSERT_LE(at + n, static_cast<std::int32_t>(s.size()));
      const test::Samples part(s.begin() + at, s.begin() + at + n);
      const std::vector<std::int32_t> hz = t.at("hz");
      const std::string running = test::CheckRoundedOnce(test::Exact({{hz, n, at + 1}}), part);
      const std::string afresh = test::CheckRoundedOnce(test::Exact({{hz, n, 1}}), part);
      EXPECT_TRUE(running.empty() || afresh.empty())
          << "the segment at sample " << at << " (" << t.dump() << "): " << running;
      at += n;
    }
    EXPECT_EQ(at, static_cast<std::int32_t>(s.size()));
  }
}

TEST(Devices, ListsDefaultFirstAndNull) {
  const test::Outcome r = test::Run({LUNT_TONES, "devices"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("default\t", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nnull\t"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace lunt
