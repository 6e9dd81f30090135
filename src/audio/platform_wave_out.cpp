// SPDX-License-Identifier: MIT
#include "platform_wave_out.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>

#include "winmm_given_up.hpp"
#endif

namespace lunt {

// Returns the status to main unless a WinMM thread was given up on.
int FinishWithAudio(int status) {
#ifdef _WIN32
  if (AnyWinmmThreadGivenUp()) {
    // TerminateProcess flushes no stdio buffers, so unwritten output would be lost.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  }
#endif
  return status;
}

}  // namespace lunt
