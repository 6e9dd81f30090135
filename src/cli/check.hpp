// SPDX-License-Identifier: MIT
#pragma once
// lunt-tones check: what is sent, what came back, and how the two are compared.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decoder.hpp"
#include "keys.hpp"
#include "tone_synthesis.hpp"

namespace lunt::cli {

// What check exits with when it ran to its end but some signal was not heard right.
inline constexpr int kNotAllHeardRight = 3;

// A call heard this long after its signal ended still answers it: a radio link's own delay and
// the sound servers' buffers at both ends, with room to spare.
inline constexpr double kMaxPathDelaySeconds = 1.0;
// A call heard this much before its signal's first sample went to the device still answers it:
// the capture clock is known only to a block, and a call's start to a frame.
inline constexpr double kEarlySlackSeconds = 0.25;

// One signal check sends: the key, how it is shaped, its place in the sequence.
struct CheckSignal {
  std::size_t number = 0;  // 1, 2, ... in sending order
  std::int32_t mode = 0;
  std::string name;  // the key as typed, for messages
  KeyListing listing;
  std::optional<double> detune_percent;
  std::optional<double> level_db;

  SignalShaping Shaping() const;
  double Seconds() const;
};

enum class Verdict { kRight, kOtherKey, kNotHeard };

// One tone of a signal heard right: as sent and as heard.
struct ToneReading {
  std::size_t segment = 0;  // counted from 1 among the sounding stretches
  double sent_hz = 0;
  double heard_hz = 0;
  double sent_dbfs = 0;
  double heard_dbfs = 0;
  double channel_snr_db = 0;  // over the channel band's noise (check_levels.hpp)
};

// The captured samples around one signal, with the times that matter in seconds from the start
// of the capture.
struct HeardAudio {
  std::vector<float> samples;
  double start_seconds = 0;    // of samples[0]
  double sent_at_seconds = 0;  // where the signal's first sample went to the device
  double sample_rate = 0;
};

struct CheckResult {
  CheckSignal signal;
  Verdict verdict = Verdict::kNotHeard;
  // The call taken as the answer (the right one, or else the first heard), its start and its
  // segments in seconds from the start of the capture.
  std::optional<DecodedCall> heard;
  std::optional<double> delay_seconds;  // from the first sample sent to the start heard
  // Heard right: the error common to all tones against what was sent, as a fraction.
  std::optional<double> frequency_error;
  std::vector<ToneReading> tones;  // heard right: every tone, in sending order
  // The tones' power over the noise in the telephone band beside them, while they sounded.
  std::optional<double> channel_snr_db;
  std::vector<std::uint8_t> spectrogram_png;  // with --report
};

// Compares what was heard in the signal's window with what was sent. `calls` are those that
// started in the window, with times in seconds from the start of the capture.
CheckResult Judge(const CheckSignal& signal, std::span<const DecodedCall> calls,
                  const HeardAudio& audio);

// The sent level of each tone of a segment in dBFS (a full-scale sine: 0 dBFS).
double SentDbfs(const CheckSignal& signal, std::size_t tones_together);

// Output: a line (or a JSON object on a line) per signal, the acceptance band, the summary.
std::string ResultLine(const CheckResult& result);
std::string ResultJson(const CheckResult& result);

// What ended a run that did not run to its end.
enum class RunEnd { kFinished, kInterrupted, kFailed };

// The range of detune (or level) over which each key was heard right, when the run varied one.
enum class SweptShaping { kNone, kDetune, kLevel };
struct BandRow {
  std::string key;
  std::string caption;
  std::optional<double> from;  // the widest run of steps heard right every time; none: no step
  std::optional<double> to;
  std::size_t right_steps = 0;
  std::size_t steps = 0;
};
std::vector<BandRow> AcceptanceBand(std::span<const CheckResult> results, SweptShaping swept);
std::string BandTable(std::span<const BandRow> rows, SweptShaping swept);
std::string BandJson(std::span<const BandRow> rows, SweptShaping swept);

std::string SummaryLine(std::int32_t mode, std::span<const CheckResult> results, RunEnd end);
std::string SummaryJson(std::int32_t mode, std::span<const CheckResult> results, RunEnd end);

// The spectrogram of what was heard around a signal, with its expected tones marked, as PNG.
std::vector<std::uint8_t> SpectrogramPng(const CheckResult& result, const HeardAudio& audio);

// One self-contained HTML page: the summary, the band table, and each signal's spectrogram.
std::string ReportPage(std::int32_t mode, std::span<const CheckResult> results,
                       std::span<const BandRow> band, SweptShaping swept, RunEnd end);

}  // namespace lunt::cli
