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

// What main returns, once the program's work is done. On Windows, once a device thread was given
// up on, the audio driver may still be stuck behind a sound server that stopped answering, and
// unloading it would crash the process after its work is done: the process then ends here,
// flushed, without unloading it.
int FinishWithAudio(int status);

}  // namespace lunt
