// SPDX-License-Identifier: MIT
// lunt-tones check: sends keys on an output while listening on an input, and tells for each
// signal whether it was heard right, how late, how far off in frequency and level, and how
// clearly.
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "check.hpp"
#include "check_session.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "keys.hpp"
#include "output_file.hpp"
#include "quoted.hpp"

namespace lunt::cli {
namespace {

void Write(const std::string& text) {
  WriteStandardOutput({text.begin(), text.end()});
}

// Searches the mode's listings for an equal key and returns a copy. A key that parses but has no
// listing in this mode ends in std::invalid_argument.
KeyListing ListingOf(std::int32_t mode, const Key& key) {
  for (KeyListing& listing : KeysOfMode(mode)) {
    if (listing.key == key) return listing;
  }
  throw std::invalid_argument("the key sends nothing in this mode");
}

// The --level values: each option may list several, comma-separated.
std::vector<double> Levels(const CheckRequest& request) {
  std::vector<double> levels;
  for (const std::string& given : request.levels) {
    std::stringstream in(given);
    for (std::string text; std::getline(in, text, ',');) {
      levels.push_back(ParseNumber(text, "--level", ShapingOptions::kLevelBounds));
    }
    // getline gives no field after a final comma and none at all for an empty string: "-3," yields
    // only "-3". Passing the empty text on here gives it the same treatment as the empty field in
    // "-3,,-6", instead of dropping it silently.
    if (given.empty() || given.back() == ',') {
      levels.push_back(ParseNumber("", "--level", ShapingOptions::kLevelBounds));
    }
  }
  return levels;
}

// Only one quantity may vary in a run, because the acceptance band is worked out over either
// detune or level. One --level value beside a sweep is allowed and applies to every step.
void CheckSequence(const CheckRequest& request, const std::vector<double>& levels) {
  if (request.repeat < 0) throw std::invalid_argument("--repeat must be 0 (endless) or more");
  if (request.sweep && request.detune_percent) {
    throw std::invalid_argument("--sweep-detune and --detune exclude each other");
  }
  if (request.sweep && levels.size() > 1) {
    throw std::invalid_argument("--sweep-detune and a list of --level values exclude each other");
  }
}

// The report is written at the end: a path that cannot name a file is refused before anything
// is sent.
void CheckReportPath(const std::optional<std::string>& report) {
  if (!report) return;
  const std::filesystem::path path(*report);
  // With an error_code, is_directory answers false for a path it cannot examine instead of
  // throwing, so the messages below stay the ones the user sees.
  std::error_code error;
  if (report->empty() || std::filesystem::is_directory(path, error)) {
    throw BadOutputPath("--report needs a file name, not " + Quoted(*report));
  }
  // A bare name such as "report.html" has an empty parent path, which stands for the current
  // folder.
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  if (!std::filesystem::is_directory(folder, error)) {
    throw BadOutputPath("cannot write " + Quoted(*report) + ": there is no folder " +
                        Quoted(folder.string()));
  }
}

// Lays out one pass with detune as the outer loop, level inside it and the keys innermost, so that
// all keys are sent at one setting before the next. Two detune steps, one level and three keys
// give 2 × 1 × 3 = 6 signals. The number field keeps its default of 0 here.
std::vector<CheckSignal> OnePass(const CheckRequest& request,
                                 const std::vector<double>& given_levels, std::int32_t mode) {
  // Without a sweep the list still has one entry, possibly an empty optional meaning that no
  // detune was given, so the loops below run once.
  std::vector<std::optional<double>> detunes = {request.detune_percent};
  if (request.sweep) {
    detunes.clear();
    for (const double d : SweepSteps(*request.sweep)) detunes.emplace_back(d);
  }
  std::vector<std::optional<double>> levels(given_levels.begin(), given_levels.end());
  // An empty optional stands for "no level given". With no entry at all, the level loop would not
  // run and the pass would be empty.
  if (levels.empty()) levels.emplace_back();
  std::vector<CheckSignal> keys;
  for (const std::string& text : request.keys) {
    CheckSignal signal;
    signal.mode = mode;
    signal.name = text;
    // Each key is parsed and looked up once, before the loops, so an unusable one throws while the
    // plan is still being made.
    signal.listing = ListingOf(mode, ParseKey(text, mode));
    keys.push_back(std::move(signal));
  }
  std::vector<CheckSignal> pass;
  for (const std::optional<double>& detune : detunes) {
    for (const std::optional<double>& level : levels) {
      // The loop variable is a copy on purpose: each signal gets its own detune and level, and
      // moving from it leaves `keys` intact for the next setting.
      for (CheckSignal signal : keys) {
        signal.detune_percent = detune;
        signal.level_db = level;
        pass.push_back(std::move(signal));
      }
    }
  }
  return pass;
}

SweptShaping Swept(const CheckRequest& request, const std::vector<double>& levels) {
  if (request.sweep) return SweptShaping::kDetune;
  if (levels.size() > 1) return SweptShaping::kLevel;
  return SweptShaping::kNone;
}

// An interruption outranks the verdicts. all_of is true for an empty list, so a finished run
// without results gives kDone. CheckKeys throws for a failed run before it gets here.
int ExitStatus(RunEnd end, const std::vector<CheckResult>& results) {
  if (end == RunEnd::kInterrupted) return InterruptedStatus();
  const bool all_right = std::all_of(results.begin(), results.end(), [](const CheckResult& r) {
    return r.verdict == Verdict::kRight;
  });
  return all_right ? kDone : kNotAllHeardRight;
}

}  // namespace

// Does everything that can refuse the request (mode, levels, exclusions, report path, keys) before
// RunCheck, so that a mistake in the arguments is reported before any signal goes out.
int CheckKeys(const CheckRequest& request) {
  const std::int32_t mode = ParseMode(request.mode);
  const std::vector<double> levels = Levels(request);
  CheckSequence(request, levels);
  CheckReportPath(request.report);
  CheckPlan plan;
  plan.mode = mode;
  plan.pass = OnePass(request, levels, mode);
  plan.repeat = request.repeat;
  plan.gap_seconds = request.gap_seconds;
  plan.output_device = request.device;
  plan.capture_device = request.capture;
  plan.spectrograms = request.report.has_value();

  std::vector<CheckResult> results;
  // Each result is written as soon as it is handed over, then kept for the band, summary and
  // report. It has to be written before the move, which empties it.
  const CheckOutcome outcome = RunCheck(plan, [&](CheckResult result) {
    Write(request.json ? ResultJson(result) : ResultLine(result));
    results.push_back(std::move(result));
  });
  const SweptShaping swept = Swept(request, levels);
  const std::vector<BandRow> band = AcceptanceBand(results, swept);
  Write(request.json ? BandJson(band, swept) : BandTable(band, swept));
  Write(request.json ? SummaryJson(mode, results, outcome.end)
                     : SummaryLine(mode, results, outcome.end));
  if (request.report) {
    const std::string page = ReportPage(mode, results, band, swept, outcome.end);
    WriteOutputFile(*request.report, {page.begin(), page.end()}, OutputKind::kText);
  }
  // Thrown only after the band, summary and report are out, so that a device failure midway does
  // not lose the results gathered until then.
  if (outcome.end == RunEnd::kFailed) throw DeviceFailed(outcome.failure);
  return ExitStatus(outcome.end, results);
}

}  // namespace lunt::cli
