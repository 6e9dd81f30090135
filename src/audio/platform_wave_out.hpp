// SPDX-License-Identifier: MIT
#pragma once
// The real wave output of the platform the program is built for.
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
