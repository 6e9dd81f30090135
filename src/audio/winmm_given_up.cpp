// SPDX-License-Identifier: MIT
#include "winmm_given_up.hpp"

#include <atomic>

namespace lunt {
namespace {

// Set once and never cleared; atomic, so that different threads may note and ask.
std::atomic<bool> any_given_up{false};

}  // namespace

void NoteWinmmThreadGivenUp() {
  any_given_up = true;
}

bool AnyWinmmThreadGivenUp() {
  return any_given_up;
}

}  // namespace lunt
