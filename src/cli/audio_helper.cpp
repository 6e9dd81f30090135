// SPDX-License-Identifier: MIT
#include "audio_helper.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "quoted.hpp"

namespace lunt::cli {
namespace {

namespace fs = std::filesystem;

// Where the helper lies relative to the folder of this program, as installed and as built.
constexpr const char* kHelperFromProgram = LUNT_AUDIO_HELPER;

}  // namespace

void RunInAudioHelper(char** argv) {
  std::error_code ec;
  // The program's own file, whatever name or link started it.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  const fs::path helper = (program.parent_path() / kHelperFromProgram).lexically_normal();
  int err = ec ? ec.value() : 0;
  if (!ec) {
    // An interrupt during the helper's start waits for its handler there (a blocked signal stays
    // blocked, and pending, across exec), instead of ending it before it can clean up.
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    ::execv(helper.c_str(), argv);
    err = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  throw std::runtime_error("cannot start " + Quoted(helper.string()) + ": " + std::strerror(err));
}

}  // namespace lunt::cli
