// SPDX-License-Identifier: MIT
#pragma once
// What the waveOut and waveIn sides share: the words for a result, and a buffer's flags.
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include <string>

namespace lunt {

// waveOutGetErrorTextW or waveInGetErrorTextW.
using ErrorTextCall = MMRESULT(WINAPI*)(MMRESULT, LPWSTR, UINT);

// The system's words for the result `code`, as `error_text` gives them ("error N" without).
std::string ResultText(ErrorTextCall error_text, MMRESULT code);
// Why an open failed: as ResultText, but in plain words where there was no device to open.
std::string OpenFailureText(ErrorTextCall error_text, MMRESULT code);

// A buffer's flags, as the device's driver thread last wrote them.
DWORD FlagsOf(WAVEHDR& hdr);

}  // namespace lunt
