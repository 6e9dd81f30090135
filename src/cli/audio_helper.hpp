// SPDX-License-Identifier: MIT
#pragma once

namespace lunt::cli {

// On Linux the commands that need an audio device or read sound files (play, devices, decode)
// run in lunt-tones-audio, installed beside this program, which links ALSA, libsndfile and FFTW:
// list and render then start without loading those libraries. Replaces this process with the
// helper, given the same arguments; throws std::runtime_error when it cannot.
[[noreturn]] void RunInAudioHelper(char** argv);

}  // namespace lunt::cli
