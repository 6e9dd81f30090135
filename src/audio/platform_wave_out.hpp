// SPDX-License-Identifier: MIT
#pragma once
// The real wave output of the platform the program is built for: the one place that names it.
#ifdef _WIN32
#include "winmm_wave_out.hpp"
namespace lunt {
using PlatformWaveOut = WinmmWaveOut;
}
#else
#include "alsa_wave_out.hpp"
namespace lunt {
using PlatformWaveOut = AlsaWaveOut;
}
#endif

namespace lunt {

// What main returns, once the program's work is done. On Windows, a process in which a WinMM
// device thread was given up on ends here, flushed, without unloading the audio driver
// (winmm_given_up.hpp).
int FinishWithAudio(int status);

}  // namespace lunt
