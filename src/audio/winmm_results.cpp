// SPDX-License-Identifier: MIT
#include "winmm_results.hpp"

#include "windows_text.hpp"

namespace lunt {

std::string ResultText(ErrorTextCall error_text, MMRESULT code) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (error_text(code, text, MAXERRORLENGTH) == MMSYSERR_NOERROR && text[0] != 0) {
    return Utf8(text);
  }
  return "error " + std::to_string(code);
}

std::string OpenFailureText(ErrorTextCall error_text, MMRESULT code) {
  // With no sound server and no card, the wave mapper has no device to map to.
  if (code == MMSYSERR_BADDEVICEID || code == MMSYSERR_NODRIVER) {
    return "no such device, or no sound device at all";
  }
  return ResultText(error_text, code);
}

DWORD FlagsOf(WAVEHDR& hdr) {
  return static_cast<DWORD>(InterlockedOr(reinterpret_cast<volatile LONG*>(&hdr.dwFlags), 0));
}

}  // namespace lunt
