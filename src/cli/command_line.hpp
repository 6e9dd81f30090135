// SPDX-License-Identifier: MIT
#pragma once
// The command line of lunt-tones: every command with its options. lunt-tones and
// lunt-tones-audio parse it alike, so that a command is checked whole before it is handed on.

#include <CLI/CLI.hpp>

#include "commands.hpp"

namespace lunt::cli {

// What each command's options were parsed into.
struct Requests {
  ListRequest list;
  RenderRequest render;
  PlayRequest play;
  bool capture_devices = false;  // devices --capture
#ifdef LUNT_HAS_DECODER
  DecodeRequest decode;
#endif
#ifdef LUNT_HAS_CHECK
  CheckRequest check;
#endif
};

// The program's version, its rule of one command, and the text after the commands in --help.
void DescribeProgram(CLI::App& app);

// Each adds its command to `app` with its options bound to the request, and returns the command
// (true once parsed when it was chosen).
CLI::App* AddListCommand(CLI::App& app, ListRequest& request);
CLI::App* AddRenderCommand(CLI::App& app, RenderRequest& request);
CLI::App* AddPlayCommand(CLI::App& app, PlayRequest& request);
CLI::App* AddDevicesCommand(CLI::App& app, bool& capture);
#ifdef LUNT_HAS_DECODER
CLI::App* AddDecodeCommand(CLI::App& app, DecodeRequest& request);
#endif
#ifdef LUNT_HAS_CHECK
CLI::App* AddCheckCommand(CLI::App& app, CheckRequest& request);
#endif

}  // namespace lunt::cli
