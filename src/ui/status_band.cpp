// SPDX-License-Identifier: MIT
#include "status_band.hpp"

#include <vector>

#include "quoted.hpp"

namespace lunt::ui {
namespace {

// Fits a message that names a device into the band by shortening the name alone, in its middle.
// DeviceBandMessage pairs the fitted text with the full one for the tooltip. FitDeviceName
// composes and measures the whole sentence for each candidate, since the words around the name
// take up width too.
constexpr const char* kEllipsis = "…";

// The byte offsets at which the UTF-8 characters of `text` start.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a cut at a recorded
    // offset cannot split a character: bytes 61 C3 A9 give the offsets 0 and 1.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

// `text` with only its first `head` and last `tail` characters, joined by an ellipsis.
std::string ShortenedInTheMiddle(const std::string& text, const std::vector<std::size_t>& starts,
                                 std::size_t head, std::size_t tail) {
  const std::size_t head_end = head < starts.size() ? starts[head] : text.size();
  const std::size_t tail_start = starts[starts.size() - tail];
  return text.substr(0, head_end) + kEllipsis + text.substr(tail_start);
}

}  // namespace

std::string FitDeviceName(const std::function<std::string(const std::string&)>& compose,
                          const std::string& device, int width, const TextWidth& measure) {
  const std::string whole = compose(device);
  if (measure(whole) <= width) return whole;
  const std::vector<std::size_t> starts = CharacterStarts(device);
  // Tries the longest shortening first. For "abcdefghij" keep starts at 9, with a tail of 4 and a
  // head of 5, giving "abcde…ghij"; the next try keeps 8, four on either side.
  for (std::size_t keep = starts.size(); keep-- > 0;) {
    const std::size_t tail = keep / 2;
    const std::string text = compose(ShortenedInTheMiddle(device, starts, keep - tail, tail));
    if (measure(text) <= width) return text;
  }
  // An empty name skips the loop and ends here, with the result not measured again.
  return compose(kEllipsis);
}

BandMessage DeviceBandMessage(const std::function<std::string(const std::string&)>& compose,
                              const std::string& device, BandTone tone, const TextWidth& measure) {
  return {FitDeviceName(compose, device, kBandTextWidth, measure), compose(device), tone};
}

std::string DeviceNoteText(const std::string& device) {
  return "Звук выводится на устройство «" + WithControlsEscaped(device) + "»";
}

}  // namespace lunt::ui
