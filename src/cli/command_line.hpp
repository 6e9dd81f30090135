// SPDX-License-Identifier: MIT
#pragma once
// The command line of lunt-tones: every command with its options. lunt-tones and
// lunt-tones-audio parse it alike, so that a command is checked whole before it is handed on.

#include <CLI/CLI.hpp>
#include <string_view>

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

// The commands, each of them true once parsed when it was chosen; those not in the build are
// null.
struct Commands {
  CLI::App* list = nullptr;
  CLI::App* render = nullptr;
  CLI::App* play = nullptr;
  CLI::App* devices = nullptr;
  CLI::App* decode = nullptr;
  CLI::App* check = nullptr;
};

// Adds every command to `app` with its options bound to its request. When the first argument
// names a command, only that command's options are defined: no other can be parsed, and a
// command starts without building the options of the rest.
Commands AddCommands(CLI::App& app, Requests& requests, std::string_view first_argument);

}  // namespace lunt::cli
