// SPDX-License-Identifier: MIT
#pragma once

#include <limits>
#include <optional>
#include <string>

// Numbers as lunt-tones takes them, for every option and every part of one: decimal, finite
// (NaN and the infinities are refused: on a bench they would read as a signal sent when none
// was), and within the bounds of what they give.
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace lunt::cli {

struct NumberBounds {
  double lowest;
  double highest = std::numeric_limits<double>::max();  // max(): no upper bound
  bool lowest_excluded = false;
};

// Throws std::invalid_argument naming `what`, the bounds and the text.
double ParseNumber(const std::string& text, const std::string& what, const NumberBounds& bounds);

// An option of `command` whose value is such a number.
CLI::Option* AddNumberOption(CLI::App& command, const std::string& names,
                             std::optional<double>& value, const std::string& description,
                             const NumberBounds& bounds);
CLI::Option* AddNumberOption(CLI::App& command, const std::string& names, double& value,
                             const std::string& description, const NumberBounds& bounds);

}  // namespace lunt::cli
