// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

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
  std::optional<double> detune_percent;  // -10..+10
  std::optional<double> level_db;        // -60..0
  SignalShaping Shaping() const;
};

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
  int repeat = 1;                    // times through the list; 0: until interrupted
  double gap_seconds = 1;            // silence between signals
  std::optional<std::string> sweep;  // FROM:TO:STEP, percent
  ShapingOptions shaping;
};
int PlayKeys(const PlayRequest& request);

// capture: the devices decode can listen on.
int ListDevices(bool capture);

struct DecodeRequest {
  std::optional<std::string> input;   // a file, or "-" (the default): standard input
  std::optional<std::string> device;  // listen on this ALSA capture device instead
  bool raw = false;
  std::optional<double> rate;     // of raw input; 8000 when not given
  std::optional<double> seconds;  // with device: stop after this much input
  std::optional<std::string> mode;
  bool json = false;
  std::optional<double> min_confidence;  // report calls down to this confidence (0..1)
};
int DecodeCalls(const DecodeRequest& request);

// Ctrl-C: set once SIGINT arrives; play stops at the next chunk, decode --device at once.
void CatchInterrupts();
bool Interrupted();
inline constexpr int kInterrupted = 130;  // as a shell reports a command ended by SIGINT

}  // namespace lunt::cli
