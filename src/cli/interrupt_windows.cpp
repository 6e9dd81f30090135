// SPDX-License-Identifier: MIT
#include <windows.h>

#include <atomic>

#include "interrupt.hpp"
#include "output_file.hpp"

namespace lunt::cli {
namespace {

// As on Linux, where a shell reports a command ended by SIGINT as 130.
constexpr int kInterruptedStatus = 130;
// How long a closing console waits for a command to stop cleanly: Windows ends the process
// some 5 s after the close anyway.
constexpr DWORD kCloseGraceMs = 4000;

std::atomic<bool> interrupted{false};
std::atomic<bool> catching{false};
std::atomic<UINT> code_page_before{0};

bool ConsoleGoes(DWORD type) {
  return type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
}

// Runs on a thread of its own that Windows starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD type) {
  if (!catching) {
    RemoveUnfinishedOutput();
    RestoreConsoleCodePage();
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    return TRUE;
  }
  interrupted = true;
  // Windows ends the process as soon as the handler of a closing console returns: it waits for
  // the command to stop, which ends the program and this thread with it.
  if (ConsoleGoes(type)) Sleep(kCloseGraceMs);
  return TRUE;
}

}  // namespace

void CatchInterrupts() {
  catching = true;
}

void ExitOnInterrupt() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() {
  return interrupted;
}

int InterruptedStatus() {
  return kInterruptedStatus;
}

void UseUtf8Console() {
  code_page_before = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
}

void RestoreConsoleCodePage() {
  const UINT before = code_page_before.exchange(0);
  if (before != 0 && before != CP_UTF8) SetConsoleOutputCP(before);
}

}  // namespace lunt::cli
