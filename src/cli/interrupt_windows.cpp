// SPDX-License-Identifier: MIT
#include <windows.h>

#include <atomic>

#include "interrupt.hpp"

namespace lunt::cli {
namespace {

// As on Linux, where a shell reports a command ended by SIGINT as 130.
constexpr int kInterruptedStatus = 130;

std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT) {
    interrupted = true;
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void CatchInterrupts() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Windows ends the process itself on Ctrl-C when no handler takes it.
void ExitOnInterrupt() {}

bool Interrupted() {
  return interrupted;
}

int InterruptedStatus() {
  return kInterruptedStatus;
}

}  // namespace lunt::cli
