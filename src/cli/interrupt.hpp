// SPDX-License-Identifier: MIT
#pragma once

// Ctrl-C and SIGTERM (Ctrl-C, Ctrl-Break and closing the console on Windows).
namespace lunt::cli {

// For the commands that stop at their next step (play, decode): the interrupt is only noted, and
// Interrupted() tells it.
void CatchInterrupts();
// For the commands with nothing to finish (list, render, devices): the interrupt removes the
// output file being written, if it has a name yet, and ends the program at once with
// InterruptedStatus(), wherever it was waiting.
void ExitOnInterrupt();

bool Interrupted();
// What a command stopped by an interrupt exits with: 128 + the signal's number, as a shell
// reports a command the signal ended (130 for SIGINT, 143 for SIGTERM).
int InterruptedStatus();

}  // namespace lunt::cli
