// SPDX-License-Identifier: MIT
#include "window_options.hpp"

#include "quoted.hpp"

namespace lunt::ui {
namespace {

#ifdef _WIN32
// Turns the arguments of the window program into a WindowCommand and answers those that need no
// window. Parsing writes nothing: help, version and complaints travel as text in the command, and
// AnswerWithoutWindow passes that text to the caller's writer and picks the exit status. Only the
// help on the device option differs by platform.
constexpr const char* kDeviceHelp =
    "  -d, --device <NAME>  Play on this waveOut device (default, a device's number or its\n"
    "                       name as lunt-tones devices lists it) instead of the one chosen\n"
    "                       before.\n";
#else
constexpr const char* kDeviceHelp =
    "  -d, --device <NAME>  Play on this ALSA device (default, plughw:1,0, null, ...) instead of\n"
    "                       the one chosen before.\n";
#endif

std::string Help() {
  return std::string(
             "Usage: lunt [options]\n"
             "Tone generator for testing selective-call receivers: the window.\n"
             "\n"
             "Options:\n"
             "  -h, --help           Show this help and exit.\n"
             "  --version            Show the version and exit.\n") +
         kDeviceHelp +
         "\n"
         "Keys:\n"
         "  F1..F4, 1..4         Switch to that mode: 4 ЛУНТ, 3 СР-34 СИП-1, 2 СР-34 СИП-2,\n"
         "                       1 ДТИВ.\n"
         "  Arrows               Move the focus over the keys of the mode.\n"
         "  Space, Enter         Send the focused key.\n"
         "  Esc                  Close the device menu.\n";
}

WindowCommand Complaint(const std::string& what) {
  return {WindowCommand::Action::kBadArguments, std::nullopt,
          "lunt: " + what + " (see lunt --help)\n"};
}

}  // namespace

WindowCommand ParseWindowCommandLine(const std::vector<std::string>& args) {
  WindowCommand command;
  // Starts past the program's name; with nothing after it the default command, running the window,
  // is returned.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns at once, so whatever follows is not checked, while a bad argument before it has
    // already ended in a complaint.
    if (a == "-h" || a == "--help") return {WindowCommand::Action::kHelp, std::nullopt, Help()};
    if (a == "--version") {
      return {WindowCommand::Action::kVersion, std::nullopt, "lunt " LUNT_VERSION "\n"};
    }
    constexpr std::string_view kDeviceIs = "--device=";
    if (a == "-d" || a == "--device") {
      // This check keeps the ++i below within the list.
      if (i + 1 == args.size()) return Complaint(a + " needs a device name");
      // The next word is taken whatever it looks like: "-d --help" names a device "--help". A
      // later device option replaces an earlier one.
      command.device = args[++i];
    } else if (a.starts_with(kDeviceIs)) {
      command.device = a.substr(kDeviceIs.size());
    } else {
      return Complaint((a.starts_with('-') ? "unknown option " : "unexpected argument ") +
                       Quoted(a));
    }
  }
  // Checked after the loop to cover both spellings, "-d" with an empty word and a bare
  // "--device=". Only the last name given counts.
  if (command.device && command.device->empty()) return Complaint("the device name is empty");
  return command;
}

int AnswerWithoutWindow(const WindowCommand& command,
                        const std::function<bool(const std::string& text, bool to_error)>& say) {
  if (command.action == WindowCommand::Action::kBadArguments) {
    // The result is ignored, as the status is kExitBadArguments whether or not the complaint could
    // be written.
    say(command.text, true);
    return kExitBadArguments;
  }
  return say(command.text, false) ? 0 : kExitFailed;
}

}  // namespace lunt::ui
