// SPDX-License-Identifier: MIT
#pragma once

namespace lunt {

// A WinMM device thread (playback or capture) that did not answer within its bound is given up
// on. The audio driver may then stay stuck behind that sound server, even once the thread has
// come back, and unloading it would crash the process: such a process ends without unloading it
// (TerminateProcess, after flushing; see FinishWithAudio).
void NoteWinmmThreadGivenUp();
// Whether a WinMM device thread was given up on in this process.
bool AnyWinmmThreadGivenUp();

}  // namespace lunt
