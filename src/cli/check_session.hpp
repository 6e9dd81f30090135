// SPDX-License-Identifier: MIT
#pragma once
// check's two sides at once: the signals played on one device on a thread of their own, while
// the main thread listens on the capture device and judges each signal as soon as it can.

#include <functional>
#include <string>
#include <vector>

#include "check.hpp"

namespace lunt::cli {

struct CheckPlan {
  std::int32_t mode = 0;
  std::vector<CheckSignal> pass;  // one pass through the keys and steps; numbers are set anew
  int repeat = 1;                 // passes; 0: until stopped
  double gap_seconds = 1;
  std::string output_device;
  std::string capture_device;
  bool spectrograms = false;
};

struct CheckOutcome {
  RunEnd end = RunEnd::kFinished;
  std::string failure;  // kFailed: what failed, in one line
};

// Runs the plan, handing each signal's result to `on_result` in sending order once it is known.
// Ctrl-C and a device failure end the run with the results that are known by then; a signal cut
// off, or not yet listened for long enough, has none.
CheckOutcome RunCheck(const CheckPlan& plan, const std::function<void(CheckResult)>& on_result);

}  // namespace lunt::cli
