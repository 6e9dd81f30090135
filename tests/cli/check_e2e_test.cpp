// SPDX-License-Identifier: MIT
// lunt-tones check through real parts: it plays on a private PulseAudio server's sink and listens,
// through ALSA, on the sink's monitor (a clean loop) or on a source that hears the sink through
// sox (noise added, every frequency shifted). The report page is opened in headless Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "check_e2e.hpp"

namespace lunt {
namespace {

using nlohmann::json;

// The clean loop hands the samples over unchanged: what is heard is what was sent, to the
// decoder's precision.
constexpr double kCleanHzTolerancePercent = 0.05;
constexpr double kCleanLevelToleranceDb = 0.3;
// 16-bit samples: the noise floor of the clean loop is their rounding, some 90 dB down.
constexpr double kCleanSnrAtLeastDb = 60;
// The monitor loop's delay is the sound server's buffering: well under half a second, and the
// same for every signal but for the server's block timing, which a busy machine stretches by a
// few of the capture's 100 ms blocks (150 ms measured with the whole suite running).
constexpr double kCleanDelayBoundMs = 500;
constexpr double kCleanDelaySpreadMs = 400;

// The impaired channel: sox's white noise at this volume, and a pitch shift.
constexpr double kNoiseVolume = 0.1;
constexpr double kShiftCents = 20.65;
// sox measures the noise's RMS on its own sample of it; the SNR seen through the channel may
// differ by the sample's spread and the channel's own processing.
constexpr double kSnrToleranceDb = 1.5;
// Several levels through one channel, each against the same sox sample: measured within 0.1 dB of
// it; 0.5 dB still tells the channel band from the whole 4 kHz one (1.1 dB apart).
constexpr double kSnrLevelsToleranceDb = 0.5;
constexpr double kShiftTolerancePercent = 0.05;

// The number that follows `before` in the text, up to `after`.
double Number(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t at = text.find(before);
  const std::size_t from = at == std::string::npos ? at : at + before.size();
  const std::size_t end = from == std::string::npos ? from : text.find(after, from);
  if (end == std::string::npos) {
    ADD_FAILURE() << "no '" << before << "N" << after << "' in: " << text;
    return NAN;
  }
  return std::stod(text.substr(from, end - from));
}

std::vector<double> Flattened(const std::vector<std::vector<double>>& segments) {
  std::vector<double> tones;
  for (std::vector<double> segment : segments) {
    std::sort(segment.begin(), segment.end());  // sounding together: by rising frequency
    tones.insert(tones.end(), segment.begin(), segment.end());
  }
  return tones;
}

class CheckLoop : public test::AudioServerTest {};

// A key and the tones it sends, segment by segment (tones that sound together in one segment),
// written out from the signalling plans' tables, not read from the program.
struct KeyTones {
  std::string key;
  std::vector<std::vector<double>> segments;
};
struct PlanKeys {
  std::string mode;
  std::vector<KeyTones> keys;
};

// A few keys of every kind in each plan: two-tone codes, the tone with its pilot, single tones,
// the dual-tone group call, ОТБ, БЛК, the DTIV grid and a circular call (its 430 Hz lead, then
// DTIV tones 1..6).
const std::vector<PlanKeys> kSomeKeysOfEachPlan = {
    {"lunt",
     {{"code:1", {{1071}, {1241}}},
      {"code:30", {{1207}, {1071}}},
      {"key:1", {{3100}}},
      {"key:3", {{1400, 3100}}},
      {"key:5", {{1000, 3100}}},
      {"key:7", {{1139, 3100}}},
      {"key:8", {{1343}}}}},
    {"sip2",
     {{"code:1", {{1547}, {1071}}},
      {"code:28", {{1309}, {1683}}},
      {"key:1", {{2227}, {2295}}},
      {"key:6", {{2100}}}}},
    {"sip1",
     {{"code:2", {{1071}, {1649}}},
      {"code:28", {{1479}, {1071}}},
      {"key:2", {{2295}, {2227}}},
      {"key:8", {{1207}, {1071}}}}},
    {"dtiv",
     {{"grid:2-1", {{430}, {316}}},
      {"grid:11-10", {{1620}, {1360}}},
      {"circular:7", {{430}, {316}, {430}, {585}, {795}, {1080}, {1470}}}}},
};

TEST_F(CheckLoop, CleanLoopHearsEveryKeyRightWithWhatWasSentAndTheDelay) {
  for (const PlanKeys& plan : kSomeKeysOfEachPlan) {
    SCOPED_TRACE(plan.mode);
    std::vector<std::string> args = {plan.mode};
    for (const KeyTones& k : plan.keys) args.push_back(k.key);
    args.insert(args.end(), {"--gap", "0.3", "--json"});
    const test::Outcome r = test::Check(args, test::kMonitor);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    const std::vector<json> lines = test::JsonLines(r.out);
    ASSERT_EQ(lines.size(), plan.keys.size() + 1) << r.out;
    std::vector<double> delays;
    for (std::size_t i = 0; i < plan.keys.size(); ++i) {
      const json& result = lines[i];
      const KeyTones& key = plan.keys[i];
      SCOPED_TRACE(key.key);
      EXPECT_EQ(result["signal"], i + 1);
      EXPECT_EQ(result["key"], key.key);
      ASSERT_EQ(result["result"], "right") << result.dump();
      EXPECT_EQ(result["heard"]["key"], key.key);
      const double delay = result["delay_ms"];
      EXPECT_LT(std::abs(delay), kCleanDelayBoundMs);
      delays.push_back(delay);
      EXPECT_GT(result["snr_db"].get<double>(), kCleanSnrAtLeastDb);
      EXPECT_LT(std::abs(result["frequency_error_percent"].get<double>()),
                kCleanHzTolerancePercent);
      // Every tone, against the plan's tones and the synthesis' levels.
      const std::vector<double> expected = Flattened(key.segments);
      ASSERT_EQ(result["tones"].size(), expected.size()) << result.dump();
      for (std::size_t t = 0; t < expected.size(); ++t) {
        const json& tone = result["tones"][t];
        const std::size_t together = key.segments.at(tone["segment"].get<std::size_t>() - 1).size();
        EXPECT_DOUBLE_EQ(tone["sent_hz"].get<double>(), expected[t]);
        EXPECT_NEAR(tone["hz"].get<double>(), expected[t],
                    expected[t] * kCleanHzTolerancePercent / 100);
        EXPECT_NEAR(tone["sent_dbfs"].get<double>(), test::SentDbfs(together), 0.05);
        EXPECT_NEAR(tone["dbfs"].get<double>(), test::SentDbfs(together), kCleanLevelToleranceDb);
        EXPECT_GT(tone["snr_db"].get<double>(), kCleanSnrAtLeastDb);
      }
    }
    const auto [shortest, longest] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_LT(*longest - *shortest, kCleanDelaySpreadMs) << r.out;
    const json& summary = lines.back()["summary"];
    EXPECT_EQ(summary["signals"], plan.keys.size());
    EXPECT_EQ(summary["right"], plan.keys.size());
    EXPECT_EQ(summary["ended"], "finished");
    EXPECT_LT(std::abs(summary["mean_delay_ms"].get<double>()), kCleanDelayBoundMs);
  }
}

// Crossed lines: check plays into a sink nobody listens to, while the line it listens on carries
// another key, played into the monitored sink while check's signal goes out.
TEST_F(CheckLoop, AnotherKeyOnTheLineIsReportedAsHeardAsThatKey) {
  ASSERT_EQ(test::RunShell("pactl load-module module-null-sink sink_name=elsewhere format=s16le "
                           "rate=8000 channels=1")
                .status,
            0);
  auto check = std::async(std::launch::async, [] {
    return test::RunShell("PULSE_SINK=elsewhere PULSE_SOURCE=" + std::string(test::kMonitor) + " " +
                          test::CommandLine({LUNT_TONES, "check", "lunt", "code:1"}));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // check's signal is going out
  const test::Outcome played = test::RunShell(
      "PULSE_SINK=pipesink " + test::CommandLine({LUNT_TONES, "play", "lunt", "code:2"}));
  ASSERT_EQ(played.status, 0) << played.err;
  const test::Outcome r = check.get();
  EXPECT_EQ(r.status, 3) << r.err;
  const std::vector<std::string> lines = test::TextLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("1\tlunt\tcode:1\t3 - 8\theard as lunt code:2 (3 - 20)\tdelay ", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1], "ЛУНТ: 0/1 heard right (1 as another key)");
}

// The in-band noise of sox's white noise at the channel's volume, measured by sox itself: the
// noise's RMS after a 300-3400 Hz band-pass.
double ChannelNoiseRms() {
  const test::Outcome r =
      test::RunShell("sox -n -t raw -r 8000 -e signed -b 16 -c 1 - synth 20 whitenoise vol " +
                     std::to_string(kNoiseVolume) +
                     " | sox -t raw -r 8000 -e signed -b 16 -c 1 - -n sinc 300-3400 stat 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  return Number(r.out, "RMS     amplitude:", "\n");
}

// The report opened in Chromium from a page beside it, which counts what the browser made of it.
json OpenInChromium(const std::filesystem::path& report) {
  const std::filesystem::path harness = report.parent_path() / "harness.html";
  std::ofstream(harness)
      << "<!DOCTYPE html><html><body><iframe id=\"f\" src=\"" << report.filename().string()
      << "\" width=\"1200\" height=\"800\"></iframe><script>"
         "const errors = [];"
         "window.addEventListener('error', e => errors.push(String(e.message)));"
         "document.getElementById('f').addEventListener('load', () => {"
         "  const page = document.getElementById('f').contentDocument;"
         "  page.defaultView.addEventListener('error', e => errors.push(String(e.message)));"
         "  const images = [...page.images];"
         "  const out = document.createElement('pre');"
         "  out.id = 'result';"
         "  out.textContent = JSON.stringify({"
         "    title: page.title,"
         "    figures: page.querySelectorAll('figure').length,"
         "    images: images.length,"
         "    shown: images.filter(i => i.complete && i.naturalWidth > 0).length,"
         "    captions: [...page.querySelectorAll('figcaption')].map(c => c.textContent),"
         "    errors});"
         "  document.body.appendChild(out);"
         "});"
         "</script></body></html>\n";
  const test::Outcome r = test::RunShell(
      "chromium --headless --no-sandbox --disable-gpu --allow-file-access-from-files "
      "--virtual-time-budget=10000 --dump-dom " +
      test::ShellQuote("file://" + harness.string()) + " 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  const std::string opening = "<pre id=\"result\">";
  const std::size_t at = r.out.find(opening);
  const std::size_t end = at == std::string::npos ? at : r.out.find("</pre>", at);
  if (end == std::string::npos) {
    ADD_FAILURE() << "the harness did not report: " << r.out.substr(0, 2000);
    return json::object();
  }
  std::string text = r.out.substr(at + opening.size(), end - at - opening.size());
  for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
           {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (std::size_t found; (found = text.find(entity)) != std::string::npos;) {
      text.replace(found, entity.size(), c);
    }
  }
  return json::parse(text);
}

class CheckImpairedLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started()) << "the private audio server did not start";
  }
  test::PrivateAudioServer server{test::CurrentTestName(), test::ServerSink::kImpairedChannel,
                                  std::to_string(kNoiseVolume) + " " + std::to_string(kShiftCents)};
};

TEST_F(CheckImpairedLoop, WeakSignalsAreNotHeardAndTheReportSaysWhich) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lunt-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path report = folder / "report.html";
  const test::Outcome r = test::Check(
      {"lunt", "code:1", "key:3", "--level", "0,-45", "--gap", "0.5", "--report", report.string()},
      test::kImpairedSource);
  EXPECT_EQ(r.status, 3) << r.err << r.out;  // some signal was not heard right
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = test::TextLines(r.out);
  ASSERT_EQ(lines.size(), 4u + 5u) << r.out;  // 4 signals, the band (title, header, 2 keys), sum

  const double shift_percent = 100 * (std::pow(2.0, kShiftCents / 1200) - 1);
  const double noise_rms = ChannelNoiseRms();
  // At 0 dB: heard right, shifted, through the noise. code:1 sends one tone at a time, ДСП two
  // together: each tone's power is its amplitude squared over 2.
  const std::vector<std::size_t> together = {1, 2};
  for (const std::size_t i : {0u, 1u}) {
    SCOPED_TRACE(lines[i]);
    const double amplitude = std::pow(10.0, test::SentDbfs(together[i]) / 20);
    const double tones_power = static_cast<double>(together[i]) * amplitude * amplitude / 2;
    const double expected_snr_db = 10 * std::log10(tones_power / (noise_rms * noise_rms));
    EXPECT_NE(lines[i].find("\tlevel 0.0 dB\theard right\tdelay "), std::string::npos);
    EXPECT_NEAR(Number(lines[i], "\terror ", " %"), shift_percent, kShiftTolerancePercent);
    EXPECT_NEAR(Number(lines[i], "\tSNR ", " dB"), expected_snr_db, kSnrToleranceDb);
  }
  EXPECT_EQ(lines[2], "3\tlunt\tcode:1\t3 - 8\tlevel -45.0 dB\tnot heard");
  EXPECT_EQ(lines[3], "4\tlunt\tkey:3\tДСП\tlevel -45.0 dB\tnot heard");
  EXPECT_EQ(lines[4], "acceptance band, level dB:");
  EXPECT_EQ(lines[6], "code:1\t3 - 8\t0.0\t0.0\t1/2 steps");
  EXPECT_EQ(lines[7], "key:3\tДСП\t0.0\t0.0\t1/2 steps");
  EXPECT_EQ(lines[8].rfind("ЛУНТ: 2/4 heard right (2 not heard), mean delay ", 0), 0u) << lines[8];
  EXPECT_NEAR(Number(lines[8], "frequency error ", " %"), shift_percent, kShiftTolerancePercent);

  const json page = OpenInChromium(report);
  EXPECT_EQ(page["errors"], json::array());
  EXPECT_EQ(page["figures"], 4);
  EXPECT_EQ(page["images"], 4);
  EXPECT_EQ(page["shown"], 4);  // every spectrogram decoded and shown
  ASSERT_EQ(page["captions"].size(), 4u);
  const std::vector<std::string> said = {"heard right", "heard right", "not heard", "not heard"};
  for (std::size_t i = 0; i < said.size(); ++i) {
    EXPECT_NE(page["captions"][i].get<std::string>().find(said[i]), std::string::npos)
        << page["captions"][i];
  }
  std::filesystem::remove_all(folder);
}

// Each tone's SNR is its power (amplitude² / 2) over the power of the white noise in the channel
// band, and the line's SNR all the tones' power over it: at each level, against the sent
// amplitudes and the noise's RMS in that band as sox measures it.
TEST_F(CheckImpairedLoop, SnrIsTheTonesPowerOverTheChannelBandsNoiseAtEachLevel) {
  const test::Outcome r =
      test::Check({"lunt", "code:1", "key:3", "--level", "0,-6,-12", "--gap", "0.5", "--json"},
                  test::kImpairedSource);
  EXPECT_EQ(r.status, 0) << r.err << r.out;  // every signal heard right
  const double noise_power = std::pow(ChannelNoiseRms(), 2);
  const auto decibels = [&](double power) { return 10 * std::log10(power / noise_power); };
  std::size_t judged = 0;
  for (const json& result : test::JsonLines(r.out)) {
    if (!result.contains("signal")) continue;
    SCOPED_TRACE(result.dump());
    ++judged;
    ASSERT_EQ(result["result"], "right");
    const std::size_t together = result["key"] == "code:1" ? 1 : 2;  // ДСП: two tones at once
    const double amplitude =
        std::pow(10.0, test::SentDbfs(together, result["level_db"].get<double>()) / 20);
    const double tone_power = amplitude * amplitude / 2;
    EXPECT_NEAR(result["snr_db"].get<double>(),
                decibels(static_cast<double>(together) * tone_power), kSnrLevelsToleranceDb);
    ASSERT_FALSE(result["tones"].empty());
    for (const json& tone : result["tones"]) {
      EXPECT_NEAR(tone["snr_db"].get<double>(), decibels(tone_power), kSnrLevelsToleranceDb);
    }
  }
  EXPECT_EQ(judged, 6u);  // two keys at three levels
}

// What the decoder makes of the key's samples detuned, read from a rendered file: the key it
// names, or nothing.
std::string DecodedFromFile(const std::string& mode, const std::string& key, double detune) {
  const test::Outcome r = test::RunShell(
      test::CommandLine({LUNT_TONES, "render", mode, key, "--detune", std::to_string(detune)}) +
      " | " + test::CommandLine({LUNT_TONES, "decode", "--json"}));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<json> calls = test::JsonLines(r.out);
  if (calls.empty()) return "";
  EXPECT_EQ(calls.size(), 1u) << r.out;
  return calls[0]["mode"].get<std::string>() + " " + calls[0]["key"].get<std::string>();
}

TEST_F(CheckLoop, DetuneSweepFindsTheEdgeTheDecoderAccepts) {
  constexpr double kFrom = -3.85, kTo = 3.85, kStep = 0.35;
  const test::Outcome r =
      test::Check({"lunt", "code:1", "--sweep-detune", "-3.85:3.85:0.35", "--gap", "0.3", "--json"},
                  test::kMonitor);
  EXPECT_TRUE(r.status == 0 || r.status == 3) << r.err;
  const std::vector<json> lines = test::JsonLines(r.out);
  const auto steps = static_cast<std::size_t>(std::lround((kTo - kFrom) / kStep)) + 1;
  ASSERT_EQ(lines.size(), steps + 2) << r.out;  // the signals, the band, the summary
  std::optional<double> from, to, run_from;
  std::size_t run = 0, widest = 0, right = 0;
  for (std::size_t i = 0; i < steps; ++i) {
    const double detune = kFrom + kStep * static_cast<double>(i);
    SCOPED_TRACE(detune);
    const json& result = lines[i];
    EXPECT_NEAR(result["detune_percent"].get<double>(), detune, 1e-9);
    const std::string named = DecodedFromFile("lunt", "code:1", detune);
    const bool heard_right =
        named.find(" code:1") != std::string::npos && named.find("lunt") != std::string::npos;
    if (heard_right) {
      EXPECT_EQ(result["result"], "right") << result.dump();
      ++right;
      if (run++ == 0) run_from = detune;
      if (run > widest) {
        widest = run;
        from = run_from;
        to = detune;
      }
    } else {
      run = 0;
      EXPECT_EQ(result["result"], named.empty() ? "not_heard" : "other_key") << result.dump();
    }
  }
  ASSERT_TRUE(from && to) << "the decoder accepts no step";
  EXPECT_LT(*from, 0);  // the sweep crosses the decoder's edge on both sides
  EXPECT_GT(*to, 0);
  EXPECT_LT(right, steps);
  const json& band = lines[steps]["acceptance_band"];
  EXPECT_EQ(band["over"], "detune_percent");
  ASSERT_EQ(band["keys"].size(), 1u);
  EXPECT_NEAR(band["keys"][0]["from"].get<double>(), *from, 1e-9);
  EXPECT_NEAR(band["keys"][0]["to"].get<double>(), *to, 1e-9);
  EXPECT_EQ(band["keys"][0]["right_steps"], right);
  EXPECT_EQ(band["keys"][0]["steps"], steps);
}

}  // namespace
}  // namespace lunt
