// SPDX-License-Identifier: MIT
#include "number_option.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "quoted.hpp"

namespace lunt::cli {
namespace {

// Turns option text into bounded, finite doubles and words the refusals. Both AddNumberOption
// overloads go through AddOption, whose callback hands the text to ParseNumber during command-line
// parsing and stores the result in the caller's variable.
std::string Written(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string BoundsText(const NumberBounds& bounds) {
  // The marker for no upper bound is not printed as a number: a lowest of 0, excluded, reads "more
  // than 0".
  if (bounds.highest == std::numeric_limits<double>::max()) {
    return (bounds.lowest_excluded ? "more than " : "at least ") + Written(bounds.lowest);
  }
  return "from " + Written(bounds.lowest) + " to " + Written(bounds.highest);
}

bool Within(double v, const NumberBounds& bounds) {
  const bool above_lowest = bounds.lowest_excluded ? v > bounds.lowest : v >= bounds.lowest;
  return above_lowest && v <= bounds.highest;
}

// The first name of "-d,--dir" style names, for messages: the long one where there is one.
std::string OptionName(const std::string& names) {
  // For "-d,--dir" the last comma is at 2, which leaves "--dir".
  const std::size_t comma = names.rfind(',');
  return comma == std::string::npos ? names : names.substr(comma + 1);
}

template <typename Target>
CLI::Option* AddOption(CLI::App& command, const std::string& names, Target& value,
                       const std::string& description, const NumberBounds& bounds) {
  const std::string what = OptionName(names);
  // The callback runs after this function has returned: it holds copies of the name and bounds,
  // but only a reference to the target, which must outlive the parsing.
  return command.add_option_function<std::string>(
      names,
      [&value, what, bounds](const std::string& text) {
        try {
          value = ParseNumber(text, what, bounds);
        } catch (const std::invalid_argument& e) {
          // Parse in main.cpp catches CLI11's ParseError, the base of this type; an
          // invalid_argument would pass it by.
          throw CLI::ValidationError(e.what());
        }
      },
      description);
}

}  // namespace

double ParseNumber(const std::string& text, const std::string& what, const NumberBounds& bounds) {
  // Decimal only (no hexadecimal, no blanks), with a sign of either kind: "+1.5" is a detune.
  const char* first = text.data() + (text.starts_with('+') && !text.starts_with("+-") ? 1 : 0);
  const char* last = text.data() + text.size();
  double value = NAN;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so "12x" is caught by the end check; it
  // also accepts "inf" and "nan", which isfinite refuses.
  if (error != std::errc() || end != last || !std::isfinite(value) || !Within(value, bounds)) {
    throw std::invalid_argument(what + " must be a number " + BoundsText(bounds) + ", not " +
                                Quoted(text));
  }
  return value;
}

CLI::Option* AddNumberOption(CLI::App& command, const std::string& names,
                             std::optional<double>& value, const std::string& description,
                             const NumberBounds& bounds) {
  return AddOption(command, names, value, description, bounds);
}

CLI::Option* AddNumberOption(CLI::App& command, const std::string& names, double& value,
                             const std::string& description, const NumberBounds& bounds) {
  // Only the help text is set here; the variable keeps its initial value unless the option is
  // given.
  return AddOption(command, names, value, description, bounds)->default_str(Written(value));
}

}  // namespace lunt::cli
