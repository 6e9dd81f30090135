// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interrupt.hpp"
#include "number_option.hpp"
#include "tone_synthesis.hpp"

// The commands of lunt-tones. Each returns its exit status or throws: std::invalid_argument for
// bad input, OutputFailed or DeviceFailed for a failure (see exit_status.hpp).
namespace lunt::cli {

struct ListRequest {
  std::optional<std::string> mode;
  bool json = false;
};
int ListKeys(const ListRequest& request);

// Tolerance-test options shared by render and play, as given.
struct ShapingOptions {
  static constexpr NumberBounds kDetuneBounds{-10, 10};  // percent
  static constexpr NumberBounds kLevelBounds{-60, 0};    // dB
  std::optional<double> detune_percent;
  std::optional<double> level_db;
  SignalShaping Shaping() const;
};

// The detunes of --sweep-detune FROM:TO:STEP, in percent, FROM first; throws
// std::invalid_argument.
std::vector<double> SweepSteps(const std::string& text);
// Waits `seconds`; false as soon as `stop` says so.
bool WaitUnless(double seconds, const std::function<bool()>& stop);
// "+1.50 %"
std::string SignedPercent(double percent);

struct RenderRequest {
  std::string mode;
  std::optional<std::string> key;     // none when mode is "all"
  std::optional<std::string> output;  // none or "-": standard output
  std::optional<std::string> folder;  // batch: render all keys into this folder
  bool raw = false;
  ShapingOptions shaping;
};
int RenderKeys(const RenderRequest& request);

struct PlayRequest {
  std::string mode;
  std::vector<std::string> keys;
  std::string device = "default";
  int repeat = 1;  // times through the list; 0: until interrupted
  static constexpr NumberBounds kGapBounds{0, 3600};  // an hour: beyond it, a typing mistake
  double gap_seconds = 1;                             // silence between signals
  std::optional<std::string> sweep;                   // FROM:TO:STEP, percent
  ShapingOptions shaping;
};
int PlayKeys(const PlayRequest& request);

// capture: the devices decode can listen on.
int ListDevices(bool capture);

struct DecodeRequest {
  std::optional<std::string> input;   // a file, or "-" (the default): standard input
  std::optional<std::string> device;  // listen on this capture device instead
  bool raw = false;
  std::optional<double> rate;     // of raw input; 8000 when not given
  std::optional<double> seconds;  // with device: stop after this much input
  static constexpr NumberBounds kSecondsBounds{0, std::numeric_limits<double>::max(), true};
  std::optional<std::string> mode;
  bool json = false;
  std::optional<double> min_confidence;  // report calls down to this confidence
  static constexpr NumberBounds kConfidenceBounds{0, 1};
};
int DecodeCalls(const DecodeRequest& request);

struct CheckRequest {
  std::string mode;
  std::vector<std::string> keys;
  std::string device = "default";   // plays here
  std::string capture = "default";  // listens here
  int repeat = 1;
  double gap_seconds = 1;
  std::optional<double> detune_percent;
  std::optional<std::string> sweep;  // FROM:TO:STEP, percent
  std::vector<std::string> levels;   // dB, as given (each may list several, comma-separated)
  bool json = false;
  std::optional<std::string> report;  // an HTML page to write
};
// Sends the keys on one device while listening on another, and tells how each was heard.
int CheckKeys(const CheckRequest& request);

}  // namespace lunt::cli
