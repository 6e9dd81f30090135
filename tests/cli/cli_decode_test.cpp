// SPDX-License-Identifier: MIT
// lunt-tones decode on files and standard input: what it names, what it measures, how it
// streams, and how it refuses what it cannot read.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>

#include "rendered_samples.hpp"
#include "shaped_signals.hpp"
#include "shell_command.hpp"

namespace lunt {
namespace {

namespace fs = std::filesystem;

using test::RenderedSamples;

// A call's start as written: two decimals, and the frames place it to within a few
// milliseconds.
constexpr double kStartTolerance = 0.011;

class Decode : public ::testing::Test {
 protected:
  void SetUp() override {
    dir =
        fs::path(LUNT_TEST_SCRATCH) /
        ("decode-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes the samples as a sound file: `channels` copies of them (the first only when
  // `others_silent`), at `rate` by linear interpolation from 8000 Hz, as 32-bit float.
  fs::path SoundFile(const std::string& name, const std::vector<std::int16_t>& samples,
                     int channels, int rate, bool others_silent = false) const {
    const fs::path path = dir / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    const double step = 8000.0 / rate;
    std::vector<float> frame(static_cast<std::size_t>(channels));
    for (double at = 0; at + 1 < static_cast<double>(samples.size()); at += step) {
      const auto i = static_cast<std::size_t>(at);
      const double v = samples[i] + (samples[i + 1] - samples[i]) * (at - static_cast<double>(i));
      for (int c = 0; c < channels; ++c) {
        frame[static_cast<std::size_t>(c)] =
            c > 0 && others_silent ? 0.0f : static_cast<float>(v / 32768);
      }
      sf_writef_float(file, frame.data(), 1);
    }
    sf_close(file);
    return path;
  }

  fs::path RawFile(const std::string& name, const std::vector<std::int16_t>& samples) const {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
    return path;
  }

  static std::vector<std::int16_t> Joined(const std::vector<std::vector<std::int16_t>>& parts,
                                          std::size_t gap) {
    std::vector<std::int16_t> all;
    for (const auto& p : parts) {
      all.resize(all.size() + gap, 0);
      all.insert(all.end(), p.begin(), p.end());
    }
    all.resize(all.size() + gap, 0);
    return all;
  }

  fs::path dir;
};

TEST_F(Decode, NamesEachCallWithItsStartModeKeyAndCaption) {
  const auto calls =
      Joined({RenderedSamples({"lunt", "code:1"}), RenderedSamples({"sip2", "key:1"}),
              RenderedSamples({"dtiv", "circular:7"}), RenderedSamples({"lunt", "key:7"})},
             4000);
  const fs::path raw = RawFile("calls.raw", calls);
  // Starts after 0.5 s of silence, 1.5 s of code:1, 0.5 s, 0.2 s of key:1, 0.5 s, ...
  const std::vector<std::pair<double, std::string>> expected = {
      {0.5, "lunt\tcode:1\t3 - 8"},
      {2.5, "sip2,sip1\tkey:1\tПередача"},
      {3.2, "dtiv\tcircular:7\tЦиркуляр  2 / 7"},
      {14.1, "lunt\tkey:7\tОТБ"},
  };
  // The same calls whichever way the samples come: a file, standard input, any rate and
  // channel count, the channels mixed.
  const std::vector<std::string> ways = {
      test::CommandLine({LUNT_TONES, "decode", "--raw", raw.string()}),
      test::CommandLine({LUNT_TONES, "decode", "--raw", "-"}) + " < " + test::ShellQuote(raw),
      "cat " + test::ShellQuote(raw) + " | " +
          test::CommandLine({LUNT_TONES, "decode", "--raw", "--rate", "8000"}),
      test::CommandLine({LUNT_TONES, "decode", SoundFile("stereo.wav", calls, 2, 44100).string()}),
      test::CommandLine(
          {LUNT_TONES, "decode", SoundFile("left.wav", calls, 2, 48000, true).string()}),
      "cat " + test::ShellQuote(SoundFile("mono.wav", calls, 1, 16000)) + " | " +
          test::CommandLine({LUNT_TONES, "decode", "-"}),
  };
  for (const std::string& way : ways) {
    const test::Outcome r = test::RunShell(way);
    EXPECT_EQ(r.status, 0) << way << "\n" << r.err;
    EXPECT_EQ(r.err, "") << way;
    std::istringstream out(r.out);
    std::vector<std::pair<double, std::string>> found;
    for (std::string line; std::getline(out, line);) {
      const std::size_t tab = line.find('\t');
      found.emplace_back(std::stod(line.substr(0, tab)), line.substr(tab + 1));
    }
    ASSERT_EQ(found.size(), expected.size()) << way << "\n" << r.out;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].first, expected[i].first, kStartTolerance) << way;
      EXPECT_EQ(found[i].second, expected[i].second) << way;
    }
  }
}

TEST_F(Decode, ModeLimitsTheSearchToOnePlan) {
  const fs::path raw = RawFile(
      "calls.raw",
      Joined({RenderedSamples({"sip2", "key:8"}), RenderedSamples({"sip2", "code:1"})}, 4000));
  const auto decoded = [&](const std::string& mode) {
    const test::Outcome r =
        test::Run({LUNT_TONES, "decode", "--raw", raw.string(), "--mode", mode});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  EXPECT_EQ(decoded("sip1"), "0.50\tsip1\tkey:8\tБЛК\n");  // sip2's code is not sip1's
  EXPECT_EQ(decoded("СИП-2"), "0.50\tsip2\tkey:8\tБЛК\n1.50\tsip2\tcode:1\t16 - 2\n");
  EXPECT_EQ(decoded("lunt"), "");
}

TEST_F(Decode, JsonGivesWhatWasMeasuredOfEverySegment) {
  const fs::path raw = RawFile(
      "detuned.raw",
      Joined({RenderedSamples({"lunt", "key:4", "--detune", "1.2", "--level", "-20"})}, 4000));
  const test::Outcome r = test::Run({LUNT_TONES, "decode", "--raw", raw.string(), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(test::Lines(r.out), 1) << r.out;
  const auto call = nlohmann::json::parse(r.out);
  EXPECT_EQ(call["start"], 0.5);
  EXPECT_EQ(call["mode"], "lunt");
  EXPECT_EQ(call["modes"], nlohmann::json::array({"lunt"}));
  EXPECT_EQ(call["key"], "key:4");
  EXPECT_EQ(call["caption"], "ДНЦ");
  EXPECT_NEAR(call["frequency_error_percent"].get<double>(), 1.2, 0.01);
  ASSERT_EQ(call["segments"].size(), 1u);
  const auto& segment = call["segments"][0];
  EXPECT_EQ(segment["expected_hz"], nlohmann::json::array({700, 3100}));
  EXPECT_NEAR(segment["hz"][0].get<double>(), 700 * 1.012, 0.05);
  EXPECT_NEAR(segment["hz"][1].get<double>(), 3100 * 1.012, 0.05);
  EXPECT_NEAR(segment["seconds"].get<double>(), 2.5, 0.02);
  // Each tone of the pair is sent at 0.375 of full scale (-8.5 dBFS), here 20 dB lower.
  EXPECT_NEAR(segment["dbfs"][0].get<double>(), -28.5, 0.3);
  EXPECT_NEAR(segment["dbfs"][1].get<double>(), -28.5, 0.3);
}

TEST_F(Decode, JsonWritesAnErrorThatRoundsToZeroWithoutASign) {
  // 0.0004 % low: the common error rounds to 0.000 %, which is written 0, not -0.
  const fs::path raw = RawFile(
      "nearly.raw", Joined({RenderedSamples({"lunt", "code:1", "--detune", "-0.0004"})}, 4000));
  const test::Outcome r = test::Run({LUNT_TONES, "decode", "--raw", raw.string(), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("-0.0"), std::string::npos) << r.out;
  const double error = nlohmann::json::parse(r.out)["frequency_error_percent"].get<double>();
  EXPECT_EQ(error, 0.0);
  EXPECT_FALSE(std::signbit(error)) << r.out;
}

TEST_F(Decode, EachCallIsWrittenAsSoonAsItHasEnded) {
  const fs::path raw = RawFile("one.raw", Joined({RenderedSamples({"sip1", "code:3"})}, 4000));
  // The input stays open for 5 s after the call; its line must come long before.
  const test::FirstLine first =
      test::FirstLineWhileInputIsHeldOpen(raw, {LUNT_TONES, "decode", "--raw"}, 5);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.line, "0.50\tsip1\tcode:3\t2 - 20");
  EXPECT_LT(first.milliseconds, 2500) << "the line waited for the end of the input";
}

// The peak memory of a decode of the file from standard input, in kilobytes.
long PeakMemoryOfDecoding(const fs::path& raw) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Under AddressSanitizer, freed memory waits in a quarantine of up to 256 MB before reuse,
    // which would grow with any input; without it the figure is the program's own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    const int in = ::open(raw.c_str(), O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    const int out = ::open("/dev/null", O_WRONLY);
    ::dup2(out, STDOUT_FILENO);
    ::execl(LUNT_TONES, LUNT_TONES, "decode", "--raw", "-", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return usage.ru_maxrss;
}

TEST_F(Decode, MemoryDoesNotGrowWithTheInput) {
  const auto calls =
      Joined({RenderedSamples({"dtiv", "circular:11"}), RenderedSamples({"lunt", "code:9"}),
              RenderedSamples({"sip2", "key:3"})},
             2400);
  std::vector<std::int16_t> minute;
  while (minute.size() < 60 * 8000) minute.insert(minute.end(), calls.begin(), calls.end());
  std::vector<std::int16_t> half_hour;
  for (int i = 0; i < 30; ++i) half_hour.insert(half_hour.end(), minute.begin(), minute.end());
  const long short_input = PeakMemoryOfDecoding(RawFile("minute.raw", minute));
  const long long_input = PeakMemoryOfDecoding(RawFile("half-hour.raw", half_hour));
  // 30 times the input (28 MB more of it) within a megabyte of the same memory.
  EXPECT_LT(long_input, short_input + 1024) << short_input << " kB for a minute";
}

TEST_F(Decode, NothingFoundIsNoLineAndSuccess) {
  const fs::path silence = RawFile("silence.raw", std::vector<std::int16_t>(16000, 0));
  const fs::path empty = RawFile("empty.raw", {});
  for (const fs::path& p : {silence, empty}) {
    const test::Outcome r = test::Run({LUNT_TONES, "decode", "--raw", p.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Decode, WhatCannotBeReadOrAskedIsRefusedWithOneLine) {
  const fs::path text = dir / "notes.txt";
  std::ofstream(text) << "not a sound\n";
  const fs::path missing = dir / "missing.wav";
  const fs::path slow = SoundFile("slow.wav", RenderedSamples({"lunt", "code:1"}), 1, 4000);
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{missing.string()}, "No such file or directory"},
      {{text.string()}, "as sound"},
      {{dir.string()}, "folder"},
      {{slow.string()}, "8000 Hz or more"},
      {{"--raw", missing.string()}, "No such file or directory"},
      {{"--raw", dir.string()}, "folder"},
      {{text.string(), "--device", "default"}, "not both"},
      {{"--device", "--raw"}, "not for --device"},
      {{text.string(), "--seconds", "3"}, "--seconds is for --device"},
      {{"--device", "--seconds", "0"}, "more than 0"},
      {{text.string(), "--rate", "8000"}, "--rate is for --raw"},
      {{"--raw", text.string(), "--rate", "4000"}, "8000 to 384000"},
      {{text.string(), "--mode", "sip3"}, "sip3"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {LUNT_TONES, "decode"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    const test::Outcome r = test::Run(words);
    EXPECT_EQ(r.status, 2) << test::CommandLine(words);
    EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Signals by their definitions, synthesised here.
const std::vector<test::Stretch> kLuntCode1 = test::TwoToneStretches(1071, 1241, 12000, 6000);
const std::vector<test::Stretch> kDutyForward = test::TwoToneStretches(2227, 2295, 1600, 800);

std::vector<std::int16_t> Padded(std::size_t before, const std::vector<std::int16_t>& signal,
                                 std::size_t after) {
  std::vector<std::int16_t> all(before, 0);
  all.insert(all.end(), signal.begin(), signal.end());
  all.resize(all.size() + after, 0);
  return all;
}

// Tones one after the other at `amplitude` of full scale in white noise of the given SNR
// (A^2 / 2 over the noise's variance, in the 4 kHz band), after `silence` seconds of the noise
// alone, rounded to 16-bit samples.
std::vector<std::int16_t> TonesInNoise(const std::vector<std::pair<double, double>>& tones,
                                       double amplitude, double snr_db, double silence) {
  std::mt19937 random(23);
  std::normal_distribution<double> noise(
      0.0, std::sqrt(amplitude * amplitude / 2 / std::pow(10.0, snr_db / 10)));
  std::vector<double> values(static_cast<std::size_t>(silence * 8000), 0.0);
  for (const auto& [hz, seconds] : tones) {
    const auto n = static_cast<std::size_t>(seconds * 8000);
    for (std::size_t i = 1; i <= n; ++i)
      values.push_back(amplitude * std::sin(2 * std::numbers::pi * hz * i / 8000));
  }
  values.resize(values.size() + static_cast<std::size_t>(silence * 8000), 0.0);
  std::vector<std::int16_t> samples;
  for (const double v : values) {
    samples.push_back(
        static_cast<std::int16_t>(std::lround(32767 * std::clamp(v + noise(random), -1.0, 1.0))));
  }
  return samples;
}

// A call whose first tone lost 40 % of its length to a late squelch, in noise 10 dB under each
// tone: START is where it is first heard, each segment's "seconds" is what was heard of it
// beside the key's own "expected_seconds", each tone's "snr_db" is the SNR it was sent with,
// and nothing else on the line fits, so its confidence is lowered by the cut only: a third of
// the 60 % a first tone may lose, less the 30 ms an edge may be off, costs a sixth of it.
TEST_F(Decode, JsonGivesEachSegmentAsHeardAndEachTonesSnr) {
  constexpr double kSnrDb = 10;
  constexpr double kSnrToleranceDb = 1.5;  // the noise's own spread over 0.45-0.75 s
  constexpr double kLengthTolerance = 0.02;
  // lunt code:1: 1071 Hz for samples 1..5999, then 1241 Hz to sample 12000.
  const fs::path raw =
      RawFile("cut.raw", TonesInNoise({{1071, 0.45}, {1241, 0.75}}, 0.75, kSnrDb, 0.5));
  const test::Outcome r = test::Run({LUNT_TONES, "decode", "--raw", "--json", raw.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(test::Lines(r.out), 1) << r.out;
  const auto call = nlohmann::json::parse(r.out);
  EXPECT_EQ(call.at("key"), "code:1");
  EXPECT_NEAR(call.at("start").get<double>(), 0.5, kStartTolerance);
  EXPECT_NEAR(call.at("seconds").get<double>(), 0.45 + 0.75, kLengthTolerance);
  EXPECT_NEAR(call.at("confidence").get<double>(), 1 - 0.5 * (0.3 - 0.03) / 0.75 / 0.6, 0.02);
  const auto& segments = call.at("segments");
  ASSERT_EQ(segments.size(), 2u);
  const double heard[] = {0.45, 0.75}, expected[] = {5999.0 / 8000, 6001.0 / 8000};
  for (std::size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_NEAR(segments[s].at("seconds").get<double>(), heard[s], kLengthTolerance);
    EXPECT_NEAR(segments[s].at("expected_seconds").get<double>(), expected[s], 0.00005);
    ASSERT_EQ(segments[s].at("snr_db").size(), 1u);
    EXPECT_NEAR(segments[s].at("snr_db")[0].get<double>(), kSnrDb, kSnrToleranceDb);
  }
}

// START is the call's first sample wherever it falls, the very first sample of the input
// included, between frames or on one.
TEST_F(Decode, StartIsTheCallsFirstSampleWhereverItFalls) {
  const test::Samples signal = test::Rounded(test::Exact(kLuntCode1));
  for (const std::size_t offset : {0, 1, 2961, 4007, 9876, 23999}) {
    const double start = static_cast<double>(offset) / 8000;
    SCOPED_TRACE("call at sample " + std::to_string(offset));
    const fs::path raw = RawFile("at.raw", Padded(offset, signal, 4000));
    const test::Outcome text = test::Run({LUNT_TONES, "decode", "--raw", raw.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(test::Lines(text.out), 1) << text.out;
    EXPECT_NEAR(std::stod(text.out), start, kStartTolerance) << text.out;
    EXPECT_EQ(text.out.substr(text.out.find('\t')), "\tlunt\tcode:1\t3 - 8\n");
    const test::Outcome json = test::Run({LUNT_TONES, "decode", "--raw", "--json", raw.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NEAR(nlohmann::json::parse(json.out).at("start").get<double>(), start, kStartTolerance);
  }
}

// A signal two plans send alike is one call naming both, in the line and in the JSON; --mode
// keeps the plan asked for. Each segment's own length is the key's, to the sample.
TEST_F(Decode, SignalSentAlikeByTwoPlansNamesBoth) {
  const fs::path raw =
      RawFile("duty.raw", Padded(4000, test::Rounded(test::Exact(kDutyForward)), 4000));
  const test::Outcome text = test::Run({LUNT_TONES, "decode", "--raw", raw.string()});
  EXPECT_EQ(text.out, "0.50\tsip2,sip1\tkey:1\tПередача\n") << text.err;
  const struct {
    std::vector<std::string> mode;
    std::string named;
    nlohmann::json modes;
  } cases[] = {
      {{}, "sip2,sip1", {"sip2", "sip1"}},
      {{"--mode", "sip1"}, "sip1", {"sip1"}},
      {{"--mode", "СР-34 СИП-2"}, "sip2", {"sip2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    std::vector<std::string> words = {LUNT_TONES, "decode", "--raw", "--json", raw.string()};
    words.insert(words.end(), c.mode.begin(), c.mode.end());
    const test::Outcome r = test::Run(words);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(test::Lines(r.out), 1) << r.out;
    const auto call = nlohmann::json::parse(r.out);
    EXPECT_EQ(call.at("mode"), c.named);
    EXPECT_EQ(call.at("modes"), c.modes);
    EXPECT_EQ(call.at("key"), "key:1");
    EXPECT_EQ(call.at("caption"), "Передача");
    const auto& segments = call.at("segments");
    ASSERT_EQ(segments.size(), 2u);
    // 2227 Hz for samples 1..799, 2295 Hz for 800..1600.
    EXPECT_EQ(segments[0].at("expected_hz"), nlohmann::json::array({2227}));
    EXPECT_EQ(segments[1].at("expected_hz"), nlohmann::json::array({2295}));
    EXPECT_NEAR(segments[0].at("expected_seconds").get<double>(), 799.0 / 8000, 0.00005);
    EXPECT_NEAR(segments[1].at("expected_seconds").get<double>(), 801.0 / 8000, 0.00005);
  }
}

// All tones of a signal come from one clock: a common error up to the limit of 2.5 % is taken,
// and a little beyond it nothing of the plan is named.
TEST_F(Decode, CommonFrequencyErrorIsTakenUpToItsLimitAndNoFurther) {
  constexpr double kWithin = 2.4, kBeyond = 2.7;
  // The measured common error, as written, against the one sent.
  constexpr double kErrorTolerance = 0.05;
  const struct {
    const char* mode;
    const char* key;
    std::vector<test::Stretch> signal;
  } cases[] = {
      {"lunt", "code:1", kLuntCode1},
      {"sip2", "key:1", kDutyForward},
      {"lunt", "key:7", test::SteadyStretches({3100, 1139}, 12000)},
      {"sip1", "key:5", test::TwoToneStretches(1000, 0, 20000, 20000)},
      {"dtiv", "grid:2-1", test::TwoToneStretches(430, 316, 19200, 6400)},
      {"lunt", "key:1", test::SteadyStretches({3100}, 40000)},
  };
  for (const auto& c : cases) {
    for (const double detune : {-kBeyond, -kWithin, kWithin, kBeyond}) {
      SCOPED_TRACE(std::string(c.mode) + " " + c.key + " detuned " + std::to_string(detune));
      const fs::path raw = RawFile(
          "detuned.raw", Padded(2000, test::Rounded(test::Exact(c.signal, {detune, 0})), 2000));
      const test::Outcome r =
          test::Run({LUNT_TONES, "decode", "--raw", "--json", raw.string(), "--mode", c.mode});
      ASSERT_EQ(r.status, 0) << r.err;
      if (std::abs(detune) > 2.5) {
        EXPECT_EQ(r.out, "");
        continue;
      }
      ASSERT_EQ(test::Lines(r.out), 1) << r.out;
      const auto call = nlohmann::json::parse(r.out);
      EXPECT_EQ(call.at("key"), c.key);
      EXPECT_NEAR(call.at("frequency_error_percent").get<double>(), detune, kErrorTolerance);
    }
  }
}

}  // namespace
}  // namespace lunt
