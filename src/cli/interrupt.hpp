// SPDX-License-Identifier: MIT
#pragma once

// Ctrl-C and SIGTERM (Ctrl-C, Ctrl-Break and closing the console on Windows).
namespace lunt::cli {

// For the commands that stop at their next step (play, decode): the interrupt is only noted, and
// Interrupted() tells it.
void CatchInterrupts();
// For the commands with nothing to finish (list, render, devices): the interrupt removes the
// output file being written, if it has a name yet, and ends the program at once with
// InterruptedStatus(), wherever it was waiting. Called first: on Windows, CatchInterrupts only
// changes what the handler it installs does; a closed console window is an interrupt too.
void ExitOnInterrupt();

bool Interrupted();
// What a command stopped by an interrupt exits with: 128 + the signal's number, as a shell
// reports a command the signal ended (130 for SIGINT, 143 for SIGTERM).
int InterruptedStatus();

#ifdef _WIN32
// The console shows the program's UTF-8 text as UTF-8 until RestoreConsoleCodePage, which puts
// back the code page it had for the programs that run after this one (also when an interrupt
// ends the program).
void UseUtf8Console();
void RestoreConsoleCodePage();
#endif

}  // namespace lunt::cli
