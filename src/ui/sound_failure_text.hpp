// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "transmitter.hpp"

namespace lunt::ui {

// What the window says when a signal could not be played, in the window's language: whether it
// did not start or was cut off, on which device, and why (UTF-8).
std::string SoundFailureText(SendResult result, const std::string& device, DeviceProblem problem);

// What the window says when the chosen output device could not be remembered: it is used until
// the program ends.
std::string DeviceChoiceNotSavedText(const std::string& device);

}  // namespace lunt::ui
