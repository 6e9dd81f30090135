// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "transmitter.hpp"

namespace lunt::ui {

// What the window says when a signal could not be played, in the window's language: whether it
// did not start or was cut off, on which device, and why (UTF-8).
std::string SoundFailureText(SendResult result, const std::string& device, DeviceProblem problem);

// Whether the result is a signal the device failed to play (one that did not start or was cut
// off), which the window reports.
inline bool IsSoundFailure(SendResult result) {
  return result == SendResult::kOpenFailed || result == SendResult::kDeviceFailed;
}

// The failure text of the device's last request; also writes it to stderr, with the device's
// own details where it has any.
std::string ReportSoundFailure(SendResult result, const WaveOutDevice& device);

// What the window says when the chosen output device could not be remembered: it is used until
// the program ends.
std::string ChoiceNotRememberedText(const std::string& device);
// Writes that text to stderr, with why the choice was not kept.
void ReportChoiceNotRemembered(const std::string& device, const std::string& why_not);

}  // namespace lunt::ui
