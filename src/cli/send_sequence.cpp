// SPDX-License-Identifier: MIT
// What play and check share about a sequence of signals: its options, the sweep's steps, the gaps.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "commands.hpp"
#include "quoted.hpp"

namespace lunt::cli {
namespace {

// A stop is noticed during a wait this often.
constexpr std::chrono::milliseconds kWaitSlice{20};
// A sweep longer than this is a typing mistake, not a test plan.
constexpr std::size_t kMaxSweepSteps = 2001;
// Steps are counted so that FROM:TO:STEP reaches TO despite binary fractions.
constexpr double kStepSlack = 1e-9;

}  // namespace

std::vector<double> SweepSteps(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  if (parts.size() != 3) {
    throw std::invalid_argument("--sweep-detune is FROM:TO:STEP in percent, not " + Quoted(text));
  }
  const double from = ParseNumber(parts[0], "the sweep's FROM", ShapingOptions::kDetuneBounds);
  const double to = ParseNumber(parts[1], "the sweep's TO", ShapingOptions::kDetuneBounds);
  const double step =
      ParseNumber(parts[2], "the sweep's STEP", {0, std::numeric_limits<double>::max(), true});
  const double count = std::floor(std::abs(to - from) / step + kStepSlack) + 1;
  if (count > kMaxSweepSteps) {
    throw std::invalid_argument("the sweep has more than " + std::to_string(kMaxSweepSteps) +
                                " steps");
  }
  std::vector<double> steps;
  const double direction = to >= from ? 1.0 : -1.0;
  for (std::size_t n = 0; n < static_cast<std::size_t>(count); ++n) {
    steps.push_back(from + direction * step * static_cast<double>(n));
  }
  return steps;
}

bool WaitUnless(double seconds, const std::function<bool()>& stop) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
  while (std::chrono::steady_clock::now() < until) {
    if (stop()) return false;
    std::this_thread::sleep_for(kWaitSlice);
  }
  return !stop();
}

std::string SignedPercent(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f %%", percent);
  return text;
}

}  // namespace lunt::cli
