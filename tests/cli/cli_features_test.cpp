// SPDX-License-Identifier: MIT
// What a bench technician asks of lunt-tones beyond one nominal key: detuned and quieter
// signals measured as an instrument would, all keys as files, a list a script can parse, the
// playback devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "expected_signals.hpp"
#include "keys.hpp"
#include "render.hpp"
#include "rendered_samples.hpp"
#include "shell_command.hpp"
#include "tone_measure.hpp"
#include "wav_writer.hpp"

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
                                                               {"--detune", "x"}}) {
    std::vector<std::string> words = {LUNT_TONES, "render", "lunt", "code:1", "--raw"};
    words.insert(words.end(), bad.begin(), bad.end());
    EXPECT_EQ(test::Run(words).status, 2) << bad[0] << " " << bad[1];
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
      EXPECT_EQ(ReadFile(file), WavImage(RenderKey(mode, k.key))) << file;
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

TEST(JsonList, DescribesEveryKeyAsRenderSendsIt) {
  const test::Outcome r = test::Run({LUNT_TONES, "list", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json keys = nlohmann::json::parse(r.out);
  ASSERT_TRUE(keys.is_array());
  ASSERT_EQ(keys.size(), 219u);
  for (const nlohmann::json& k : keys) {
    const std::string mode = k.at("mode"), key = k.at("key");
    SCOPED_TRACE(mode + " " + key);
    const std::int32_t m = ParseMode(mode);
    EXPECT_EQ(k.at("caption"), Listing(m, key).caption);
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

TEST(Devices, ListsDefaultFirstAndNull) {
  const test::Outcome r = test::Run({LUNT_TONES, "devices"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("default\t", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nnull\t"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace lunt
