// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lunt::ui {

// The exit statuses of the window program besides 0.
inline constexpr int kExitFailed = 1;        // the window or the output could not be made
inline constexpr int kExitBadArguments = 2;  // an option or argument it does not take

// What a command line of `lunt` asks for: the window (on the device named, if any), or a text
// and an exit. Read before any window system is touched, so that --help and --version work
// without a display.
struct WindowCommand {
  enum class Action { kRunWindow, kHelp, kVersion, kBadArguments };
  Action action = Action::kRunWindow;
  std::optional<std::string> device;  // -d NAME, --device NAME, --device=NAME
  std::string text;                   // the help, the version line, or the complaint
};

// `args` as main gets them, the program's name first, in UTF-8.
WindowCommand ParseWindowCommandLine(const std::vector<std::string>& args);

// Writes the command's text (help and version to standard output, a complaint to standard
// error) through `say(text, to_error)`, which is false when the text could not be written, and
// returns the exit status: 0, kExitFailed when the help or version could not be written, or
// kExitBadArguments.
int AnswerWithoutWindow(const WindowCommand& command,
                        const std::function<bool(const std::string& text, bool to_error)>& say);

}  // namespace lunt::ui
