// SPDX-License-Identifier: MIT
// check: the verdict on each signal, and how results are written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "check.hpp"
#include "check_levels.hpp"
#include "commands.hpp"

namespace lunt::cli {
namespace {

// A heard tone's edges are left out of its SNR: there its level is still rising or falling.
constexpr double kEdgeTrimSeconds = 0.016;

using Json = nlohmann::ordered_json;

// A value that rounds to zero is written 0, never -0.
double Rounded(double value, int places) {
  const double scale = std::pow(10.0, places);
  // Rounds half away from zero. The added 0.0 does the sign work: -0.04 at one place becomes
  // round(-0.4) / 10 = -0.0, and -0.0 + 0.0 is +0.0. Dropping it would let "-0.0" into the JSON.
  return std::round(value * scale) / scale + 0.0;
}

// The format must consume exactly one double, because nothing else is passed. Text longer than 63
// characters is cut off, since snprintf keeps within the buffer and ends it with a null.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Milliseconds(double seconds) {
  return Format("%.0f ms", 1000 * seconds);
}

std::string Modes(const CatalogueSignal& signal) {
  std::string text;
  for (const std::int32_t mode : signal.modes) {
    if (!text.empty()) text += ',';
    text += ModeName(mode);
  }
  return text;
}

// The match is on the listing's segments, not on name or mode, so a call decoded under another key
// name still counts as the sent signal when its segments are equal.
bool IsSentSignal(const CheckSignal& signal, const DecodedCall& call) {
  return call.signal.listing.segments == signal.listing.segments;
}

// The stretch of captured samples a heard segment covers, its edges left out.
ToneStretch StretchOf(const MeasuredSegment& segment, const HeardAudio& audio) {
  const auto index = [&](double seconds) {
    const double at = std::round((seconds - audio.start_seconds) * audio.sample_rate);
    // The clamp is done on the double before the cast, since converting a negative or too large
    // value to an unsigned integer is undefined. With audio starting at 2.0 s and a rate of 8000,
    // time 2.5 s gives index 4000, and time 1.9 s gives 0.
    return static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(audio.samples.size())));
  };
  const std::size_t begin = index(segment.start_seconds + kEdgeTrimSeconds);
  // A segment shorter than both trims together would end before it begins, and the unsigned
  // difference below would wrap. A 20 ms segment at 1.000 s begins at 1.016 s and would end at
  // 1.004 s, so end is raised to begin and the stretch is empty.
  const std::size_t end = std::max(begin, index(segment.EndSeconds() - kEdgeTrimSeconds));
  ToneStretch stretch;
  // The span only points into audio.samples, so the audio must outlive the stretch and its samples
  // must not be resized meanwhile.
  stretch.samples = std::span<const float>(audio.samples).subspan(begin, end - begin);
  for (const MeasuredTone& tone : segment.tones) stretch.hz.push_back(tone.hz);
  return stretch;
}

// Needs result.heard to be set and to hold the sent signal, because tones are paired by position
// with the nominal ones of the decoded call. The snr list is indexed by heard segment and needs an
// entry for each one visited.
void ReadTones(CheckResult& result, const std::vector<std::optional<ChannelSnr>>& snr) {
  const DecodedCall& call = *result.heard;
  const double scale = result.signal.Shaping().frequency_scale;
  // The decoder's error is relative to the nominal tones, so the deliberate detune is divided out.
  // With a scale of 1.02 and a decoded error of 0.0302, 1.0302 / 1.02 - 1 leaves 0.01, the error
  // the path itself added.
  result.frequency_error = (1 + call.frequency_error) / scale - 1;
  const std::size_t segments = std::min(call.segments.size(), call.signal.segments.size());
  for (std::size_t i = 0; i < segments; ++i) {
    const std::vector<MeasuredTone>& heard = call.segments[i].tones;
    const std::vector<double>& sent = call.signal.segments[i].hz;
    for (std::size_t j = 0; j < std::min(heard.size(), sent.size()); ++j) {
      ToneReading tone;
      tone.segment = i + 1;
      tone.sent_hz = sent[j] * scale;
      tone.heard_hz = heard[j].hz;
      tone.sent_dbfs = SentDbfs(result.signal, sent.size());
      tone.heard_dbfs = heard[j].dbfs;
      // A segment without a measurement, or with fewer values than tones, leaves the reading's SNR
      // at its default instead of dropping the tone.
      if (snr[i] && j < snr[i]->tone_db.size()) tone.channel_snr_db = snr[i]->tone_db[j];
      result.tones.push_back(tone);
    }
  }
}

// Each field brings its own leading tab, so an absent one leaves no empty column. The number of
// columns in a result line therefore varies with the shaping.
std::string ShapingFields(const CheckSignal& signal) {
  std::string text;
  if (signal.detune_percent) text += "\tdetune " + SignedPercent(*signal.detune_percent);
  if (signal.level_db) text += "\tlevel " + Format("%.1f dB", *signal.level_db);
  return text;
}

std::string ToneText(const ToneReading& tone) {
  return Format("%.1f Hz ", tone.heard_hz) +
         SignedPercent(100 * (tone.heard_hz / tone.sent_hz - 1)) + " " +
         Format("%+.1f dB", tone.heard_dbfs - tone.sent_dbfs);
}

std::string HeardAs(const DecodedCall& call) {
  return "heard as " + Modes(call.signal) + " " + call.signal.listing.name + " (" +
         call.signal.listing.caption + ")";
}

std::string VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kRight:
      return "right";
    case Verdict::kOtherKey:
      return "other_key";
    case Verdict::kNotHeard:
      break;
  }
  return "not_heard";
}

Json OptionalNumber(const std::optional<double>& value, int places) {
  // Both branches are wrapped in Json so that the conditional has one type. A missing value is
  // written as null, which keeps it distinct from a measured 0.
  return value ? Json(Rounded(*value, places)) : Json(nullptr);
}

struct Tally {
  std::size_t signals = 0;
  std::size_t right = 0;
  std::size_t other_key = 0;
  std::size_t not_heard = 0;
  std::optional<double> mean_delay;
  std::optional<double> mean_error;  // a fraction
};

Tally Count(std::span<const CheckResult> results) {
  Tally tally;
  double delays = 0;
  double errors = 0;
  for (const CheckResult& r : results) {
    ++tally.signals;
    if (r.verdict == Verdict::kOtherKey) ++tally.other_key;
    if (r.verdict == Verdict::kNotHeard) ++tally.not_heard;
    // Only signals heard right enter the sums below, so the delay of a wrong key does not shift
    // the mean. Delays of 100 and 140 ms from two right results and 900 ms from another key give a
    // mean of 120 ms.
    if (r.verdict != Verdict::kRight) continue;
    ++tally.right;
    delays += r.delay_seconds.value_or(0);
    errors += r.frequency_error.value_or(0);
  }
  // With nothing heard right the means stay unset, which avoids dividing by zero and lets the
  // summaries leave them out or write null.
  if (tally.right > 0) {
    tally.mean_delay = delays / static_cast<double>(tally.right);
    tally.mean_error = errors / static_cast<double>(tally.right);
  }
  return tally;
}

std::string EndName(RunEnd end) {
  switch (end) {
    case RunEnd::kInterrupted:
      return "interrupted";
    case RunEnd::kFailed:
      return "failed";
    case RunEnd::kFinished:
      break;
  }
  return "finished";
}

std::optional<double> SweptValue(const CheckSignal& signal, SweptShaping swept) {
  if (swept == SweptShaping::kDetune) return signal.detune_percent;
  if (swept == SweptShaping::kLevel) return signal.level_db;
  return std::nullopt;
}

std::string SweptName(SweptShaping swept) {
  // Everything but kLevel is named as detune, kNone included. AcceptanceBand returns no rows for
  // kNone, and BandJson returns on empty rows before it asks for a name.
  return swept == SweptShaping::kLevel ? "level_db" : "detune_percent";
}

std::string SweptValueText(double value, SweptShaping swept) {
  return swept == SweptShaping::kLevel ? Format("%.1f", value) : Format("%+.2f", value);
}

}  // namespace

SignalShaping CheckSignal::Shaping() const {
  return ShapingOptions{detune_percent, level_db}.Shaping();
}

double CheckSignal::Seconds() const {
  return static_cast<double>(listing.Samples()) / kSampleRate;
}

double SentDbfs(const CheckSignal& signal, std::size_t tones_together) {
  const double amplitude = tones_together > 1 ? kDualToneAmplitude : kToneAmplitude;
  // This is the level of one tone's peak against a full scale of 1.0, after shaping. An amplitude
  // of 0.5 at level 1 gives about -6.0 dBFS.
  return 20 * std::log10(amplitude * signal.Shaping().level);
}

CheckResult Judge(const CheckSignal& signal, std::span<const DecodedCall> calls,
                  const HeardAudio& audio) {
  CheckResult result;
  result.signal = signal;
  // A matching call anywhere in the list wins, even after wrong ones: calls of another key and
  // then the sent key are judged right. Without a match, the first call in the list stands for
  // what was heard.
  const auto right = std::find_if(calls.begin(), calls.end(),
                                  [&](const DecodedCall& c) { return IsSentSignal(signal, c); });
  if (right != calls.end()) {
    result.verdict = Verdict::kRight;
    result.heard = *right;
  } else if (!calls.empty()) {
    result.verdict = Verdict::kOtherKey;
    result.heard = calls.front();
  }
  // From here on a call exists. A signal that was not heard returns with delay, SNR and tones
  // unset, and the writers below rely on that pairing.
  if (!result.heard) return result;
  // Both times count from the capture's first sample. The result can be negative, as the session
  // also accepts calls that start slightly before the computed sending time.
  result.delay_seconds = result.heard->start_seconds - audio.sent_at_seconds;
  std::vector<ToneStretch> stretches;
  for (const MeasuredSegment& segment : result.heard->segments) {
    stretches.push_back(StretchOf(segment, audio));
  }
  const std::vector<std::optional<ChannelSnr>> snr =
      MeasureChannelSnr(stretches, audio.sample_rate);
  result.channel_snr_db = OverallChannelSnrDb(snr);
  // The overall SNR needs only the heard tones, so another key gets one too. Per-tone errors
  // compare against sent tones and would be meaningless for a different key.
  if (result.verdict == Verdict::kRight) ReadTones(result, snr);
  return result;
}

std::string ResultLine(const CheckResult& result) {
  const CheckSignal& s = result.signal;
  std::string line = std::to_string(s.number) + '\t' + ModeName(s.mode) + '\t' + s.listing.name +
                     '\t' + s.listing.caption + ShapingFields(s) + '\t';
  // This return must come before the lines below, which dereference heard and delay_seconds; Judge
  // sets both for the other two verdicts.
  if (result.verdict == Verdict::kNotHeard) return line + "not heard\n";
  line += result.verdict == Verdict::kRight ? std::string("heard right") : HeardAs(*result.heard);
  line += "\tdelay " + Milliseconds(*result.delay_seconds);
  if (result.frequency_error) line += "\terror " + SignedPercent(100 * *result.frequency_error);
  if (result.channel_snr_db) line += "\tSNR " + Format("%.1f dB", *result.channel_snr_db);
  if (!result.tones.empty()) {
    line += '\t';
    for (std::size_t i = 0; i < result.tones.size(); ++i) {
      line += (i == 0 ? "" : ", ") + ToneText(result.tones[i]);
    }
  }
  return line + '\n';
}

std::string ResultJson(const CheckResult& result) {
  const CheckSignal& s = result.signal;
  Json heard = nullptr;
  if (result.heard) {
    const CatalogueSignal& c = result.heard->signal;
    Json modes = Json::array();
    for (const std::int32_t m : c.modes) modes.push_back(ModeName(m));
    heard = {{"modes", modes},
             {"key", c.listing.name},
             {"caption", c.listing.caption},
             {"start", Rounded(result.heard->start_seconds, 3)},
             {"seconds", Rounded(result.heard->seconds, 3)}};
  }
  // Starting from an explicit array makes a result without tones print [] and not null.
  Json tones = Json::array();
  for (const ToneReading& t : result.tones) {
    tones.push_back({{"segment", t.segment},
                     {"sent_hz", Rounded(t.sent_hz, 2)},
                     {"hz", Rounded(t.heard_hz, 2)},
                     {"error_percent", Rounded(100 * (t.heard_hz / t.sent_hz - 1), 3)},
                     {"sent_dbfs", Rounded(t.sent_dbfs, 1)},
                     {"dbfs", Rounded(t.heard_dbfs, 1)},
                     {"level_db", Rounded(t.heard_dbfs - t.sent_dbfs, 1)},
                     {"snr_db", Rounded(t.channel_snr_db, 1)}});
  }
  const Json object = {
      {"signal", s.number},
      {"mode", ModeName(s.mode)},
      {"key", s.listing.name},
      {"caption", s.listing.caption},
      {"detune_percent", OptionalNumber(s.detune_percent, 3)},
      {"level_db", OptionalNumber(s.level_db, 1)},
      {"result", VerdictName(result.verdict)},
      {"heard", heard},
      {"delay_ms",
       result.delay_seconds ? Json(std::lround(1000 * *result.delay_seconds)) : Json(nullptr)},
      {"frequency_error_percent",
       result.frequency_error ? Json(Rounded(100 * *result.frequency_error, 3)) : Json(nullptr)},
      {"snr_db", OptionalNumber(result.channel_snr_db, 1)},
      {"tones", tones}};
  // Without an indent argument dump writes no line breaks, so each result is one line of JSON. It
  // throws if a string is not valid UTF-8.
  return object.dump() + '\n';
}

std::vector<BandRow> AcceptanceBand(std::span<const CheckResult> results, SweptShaping swept) {
  if (swept == SweptShaping::kNone) return {};
  // Per key, in the order first sent: per step value, whether every sending was heard right.
  std::vector<std::pair<BandRow, std::map<double, bool>>> keys;
  for (const CheckResult& r : results) {
    const std::optional<double> value = SweptValue(r.signal, swept);
    if (!value) continue;
    auto key = std::find_if(keys.begin(), keys.end(),
                            [&](const auto& k) { return k.first.key == r.signal.listing.name; });
    if (key == keys.end()) {
      BandRow row;
      row.key = r.signal.listing.name;
      row.caption = r.signal.listing.caption;
      keys.push_back({row, {}});
      // push_back may move the elements and invalidate the old iterator, so key is taken again
      // from the new end.
      key = keys.end() - 1;
    }
    const bool right = r.verdict == Verdict::kRight;
    // The first sending of a value stores its verdict, and later ones are combined with "and", so
    // right, wrong, right leaves the step false. Values match only if the doubles are exactly
    // equal.
    const auto [step, added] = key->second.try_emplace(*value, right);
    if (!added) step->second = step->second && right;
  }
  std::vector<BandRow> rows;
  for (auto& [row, steps] : keys) {
    row.steps = steps.size();
    std::optional<double> run_from;
    std::size_t run = 0;
    std::size_t widest = 0;
    // The map iterates by ascending value whatever the sending order, so neighbours in this loop
    // are neighbouring steps of the sweep.
    for (const auto& [value, right] : steps) {
      if (!right) {
        run = 0;
        continue;
      }
      ++row.right_steps;
      if (run++ == 0) run_from = value;
      // The band is the longest unbroken run of right steps, counted in steps. With -2 wrong, -1
      // and 0 right, 1 wrong and 2 right, it is -1 to 0, while right_steps is 3 of 5. The strict
      // comparison keeps the lower run when two are equally long.
      if (run > widest) {
        widest = run;
        row.from = run_from;
        row.to = value;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

std::string BandTable(std::span<const BandRow> rows, SweptShaping swept) {
  if (rows.empty()) return {};
  std::string text = std::string("acceptance band, ") +
                     (swept == SweptShaping::kLevel ? "level dB" : "detune %") +
                     ":\nkey\tcaption\tfrom\tto\theard right\n";
  for (const BandRow& row : rows) {
    // from and to are set together, so a key with no right step shows "none" in both columns.
    const std::string from = row.from ? SweptValueText(*row.from, swept) : "none";
    const std::string to = row.to ? SweptValueText(*row.to, swept) : "none";
    text += row.key + '\t' + row.caption + '\t' + from + '\t' + to + '\t' +
            std::to_string(row.right_steps) + '/' + std::to_string(row.steps) + " steps\n";
  }
  return text;
}

std::string BandJson(std::span<const BandRow> rows, SweptShaping swept) {
  // No rows means an empty string without even a line break, so nothing is printed for a run
  // without a sweep.
  if (rows.empty()) return {};
  Json keys = Json::array();
  for (const BandRow& row : rows) {
    keys.push_back({{"key", row.key},
                    {"caption", row.caption},
                    {"from", OptionalNumber(row.from, 3)},
                    {"to", OptionalNumber(row.to, 3)},
                    {"right_steps", row.right_steps},
                    {"steps", row.steps}});
  }
  const Json object = {{"acceptance_band", {{"over", SweptName(swept)}, {"keys", keys}}}};
  return object.dump() + '\n';
}

std::string SummaryLine(std::int32_t mode, std::span<const CheckResult> results, RunEnd end) {
  const Tally t = Count(results);
  std::string line = ModeCaption(mode) + ": " + std::to_string(t.right) + '/' +
                     std::to_string(t.signals) + " heard right";
  // Only non-zero counts are collected, so the brackets vanish when all went well. Five signals
  // with one wrong key and one silent give "3/5 heard right (1 as another key, 1 not heard)".
  std::vector<std::string> wrong;
  if (t.other_key > 0) wrong.push_back(std::to_string(t.other_key) + " as another key");
  if (t.not_heard > 0) wrong.push_back(std::to_string(t.not_heard) + " not heard");
  if (!wrong.empty()) {
    line += " (" + wrong.front();
    for (std::size_t i = 1; i < wrong.size(); ++i) line += ", " + wrong[i];
    line += ')';
  }
  if (t.mean_delay) line += ", mean delay " + Milliseconds(*t.mean_delay);
  if (t.mean_error) line += ", frequency error " + SignedPercent(100 * *t.mean_error);
  // The counts cover the results passed in, not the whole plan, so a run that ended early is
  // marked as partial.
  if (end == RunEnd::kInterrupted) line += "; so far, stopped by Ctrl-C";
  if (end == RunEnd::kFailed) line += "; so far, stopped by a device failure";
  return line + '\n';
}

std::string SummaryJson(std::int32_t mode, std::span<const CheckResult> results, RunEnd end) {
  const Tally t = Count(results);
  const Json object = {
      {"summary",
       {{"mode", ModeName(mode)},
        {"caption", ModeCaption(mode)},
        {"signals", t.signals},
        {"right", t.right},
        {"other_key", t.other_key},
        {"not_heard", t.not_heard},
        {"mean_delay_ms", t.mean_delay ? Json(std::lround(1000 * *t.mean_delay)) : Json(nullptr)},
        {"frequency_error_percent",
         t.mean_error ? Json(Rounded(100 * *t.mean_error, 3)) : Json(nullptr)},
        {"ended", EndName(end)}}}};
  return object.dump() + '\n';
}

}  // namespace lunt::cli
