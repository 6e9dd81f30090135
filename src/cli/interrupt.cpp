// SPDX-License-Identifier: MIT
#include "interrupt.hpp"

#include <unistd.h>

#include <csignal>

#include "output_file.hpp"

namespace lunt::cli {
namespace {

constexpr int kSignalledBase = 128;  // a shell's status of a command ended by signal N: 128 + N

volatile std::sig_atomic_t caught_signal = 0;

extern "C" void NoteInterrupt(int signal) {
  caught_signal = signal;
}

extern "C" void ExitAtOnce(int signal) {
  RemoveUnfinishedOutput();
  ::_exit(kSignalledBase + signal);
}

void Install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Each handler holds the other signal off, so that one interrupt is handled once.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Held off before this program was started in place of another (see audio_helper.cpp): one
  // that came meanwhile is handled now.
  ::pthread_sigmask(SIG_UNBLOCK, &action.sa_mask, nullptr);
}

}  // namespace

void CatchInterrupts() {
  Install(NoteInterrupt);
}

void ExitOnInterrupt() {
  Install(ExitAtOnce);
}

bool Interrupted() {
  return caught_signal != 0;
}

int InterruptedStatus() {
  return kSignalledBase + (caught_signal != 0 ? caught_signal : SIGINT);
}

}  // namespace lunt::cli
