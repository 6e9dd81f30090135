// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

#include "form_layout.hpp"

// The band between the last row of keys and the bottom keys: what the window tells the person
// without a dialog. A failure is shown in red until the next signal plays or the band is
// clicked; the device in use (when it is not "default") and a close that waits for the signal
// are shown quietly.
namespace lunt::ui {

enum class BandTone { kAlarm, kQuiet };

struct BandMessage {
  std::string text;       // as the band shows it, fitted to its width (UTF-8)
  std::string full_text;  // the whole message, for the band's tooltip
  BandTone tone = BandTone::kAlarm;
};

// The pixel width of a UTF-8 text in the band's font, as the host measures it.
using TextWidth = std::function<int(const std::string& utf8)>;

// The space the text has: the band less a margin on either side.
inline constexpr int kBandTextMargin = 4;
inline constexpr int kBandTextWidth = form::kSoundMessageBox.width - 2 * kBandTextMargin;

// `compose(device)` with the device name shortened in its middle ("…") as far as needed for the
// text to fit `width`, so that the start and the reason always show.
std::string FitDeviceName(const std::function<std::string(const std::string&)>& compose,
                          const std::string& device, int width, const TextWidth& measure);

// A message about `device` for the band: the text fitted, the whole one for the tooltip.
BandMessage DeviceBandMessage(const std::function<std::string(const std::string&)>& compose,
                              const std::string& device, BandTone tone, const TextWidth& measure);

// The quiet note naming the device in use.
std::string DeviceNoteText(const std::string& device);
// The quiet note of a close that waits for the signal to end.
inline constexpr const char* kClosingText = "Окно закроется, как только сигнал будет передан";

}  // namespace lunt::ui
