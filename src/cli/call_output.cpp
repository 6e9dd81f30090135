// SPDX-License-Identifier: MIT
#include "call_output.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace lunt::cli {
namespace {

// Joins the mode names with commas, adding one before each name but the first, so a single mode
// has no comma and an empty list gives an empty string.
std::string Modes(const DecodedCall& call) {
  std::string text;
  for (const std::int32_t mode : call.signal.modes) {
    if (!text.empty()) text += ',';
    text += ModeName(mode);
  }
  return text;
}

// Rounded to `places` decimals; a value that rounds to zero is written 0, never -0.
double Rounded(double value, double places) {
  const double scale = std::pow(10.0, places);
  // Adding 0.0 turns a negative zero into a plain one: -0.004 at 2 places becomes -0.4, rounds to
  // -0, and would otherwise be printed as "-0.0".
  return std::round(value * scale) / scale + 0.0;
}

}  // namespace

std::string CallLine(const DecodedCall& call) {
  char start[32];
  std::snprintf(start, sizeof start, "%.2f", call.start_seconds);
  return std::string(start) + '\t' + Modes(call) + '\t' + call.signal.listing.name + '\t' +
         call.signal.listing.caption + '\n';
}

std::string CallJson(const DecodedCall& call) {
  nlohmann::ordered_json segments = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < call.segments.size(); ++i) {
    // The index i also picks the expected segment from call.signal.segments, so that list must be
    // at least as long as the measured one and in the same order.
    const MeasuredSegment& measured = call.segments[i];
    nlohmann::ordered_json hz = nlohmann::ordered_json::array();
    nlohmann::ordered_json dbfs = nlohmann::ordered_json::array();
    nlohmann::ordered_json snr = nlohmann::ordered_json::array();
    // The three arrays grow together: the same index in hz, dbfs and snr_db is the same tone.
    for (const MeasuredTone& tone : measured.tones) {
      hz.push_back(Rounded(tone.hz, 2));
      dbfs.push_back(Rounded(tone.dbfs, 1));
      snr.push_back(Rounded(tone.snr_db, 1));
    }
    segments.push_back({{"hz", hz},
                        {"expected_hz", call.signal.segments[i].hz},
                        {"seconds", Rounded(measured.seconds, 3)},
                        {"expected_seconds", Rounded(call.signal.segments[i].seconds, 4)},
                        {"dbfs", dbfs},
                        {"snr_db", snr}});
  }
  nlohmann::ordered_json modes = nlohmann::ordered_json::array();
  for (const std::int32_t mode : call.signal.modes) modes.push_back(ModeName(mode));
  // The ordered type writes the fields in the order listed here, and a list of pairs that each
  // start with a string becomes an object. The frequency error is held as a fraction, so 0.0123 is
  // written as 1.23 percent.
  const nlohmann::ordered_json object = {
      {"start", Rounded(call.start_seconds, 2)},
      {"seconds", Rounded(call.seconds, 3)},
      {"mode", Modes(call)},
      {"modes", modes},
      {"key", call.signal.listing.name},
      {"caption", call.signal.listing.caption},
      {"frequency_error_percent", Rounded(100 * call.frequency_error, 3)},
      {"confidence", Rounded(call.confidence, 3)},
      {"segments", segments}};
  return object.dump() + '\n';
}

}  // namespace lunt::cli
