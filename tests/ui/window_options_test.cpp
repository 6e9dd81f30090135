// SPDX-License-Identifier: MIT
// The window program's command line, run as a user runs it, without a display: what it answers
// without a window, and which command lines get as far as the window (and stop for want of a
// display, exit status 1).
#include <gtest/gtest.h>

#include "shell_command.hpp"

namespace lunt::test {
namespace {

struct CommandLineCase {
  std::vector<std::string> args;
  int status;
  const char* out;  // the whole of standard output
  const char* err;  // the start of standard error
};

const CommandLineCase kCases[] = {
    {{"--version"}, 0, "lunt " LUNT_VERSION "\n", ""},
    {{"--device="}, 2, "", "lunt: the device name is empty (see lunt --help)\n"},
    {{"-d", ""}, 2, "", "lunt: the device name is empty (see lunt --help)\n"},
    {{"--device", ""}, 2, "", "lunt: the device name is empty (see lunt --help)\n"},
    {{"--device"}, 2, "", "lunt: --device needs a device name (see lunt --help)\n"},
    {{"-d"}, 2, "", "lunt: -d needs a device name (see lunt --help)\n"},
    {{"--loud"}, 2, "", "lunt: unknown option '--loud' (see lunt --help)\n"},
    {{"extra"}, 2, "", "lunt: unexpected argument 'extra' (see lunt --help)\n"},
    {{"--device=null", "extra"}, 2, "", "lunt: unexpected argument 'extra' (see lunt --help)\n"},
    {{"--device=null"}, 1, "", "lunt: no display to show the window on"},
    {{"-d", "null"}, 1, "", "lunt: no display to show the window on"},
    {{"--device", "plughw:1,0"}, 1, "", "lunt: no display to show the window on"},
    {{}, 1, "", "lunt: no display to show the window on"},
};

Outcome RunWithoutDisplay(const std::vector<std::string>& args, const std::string& redirect = {}) {
  std::vector<std::string> words = {
      "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", LUNT_WINDOW};
  words.insert(words.end(), args.begin(), args.end());
  return Run(words, redirect);
}

TEST(WindowCommandLine, AnswersOrStartsAsTheOptionsSay) {
  for (const CommandLineCase& c : kCases) {
    SCOPED_TRACE(CommandLine(c.args));
    const Outcome o = RunWithoutDisplay(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err.substr(0, std::string(c.err).size()), c.err) << o.err;
  }
}

TEST(WindowCommandLine, HelpNamesEveryOptionAndAFailedWriteIsAnError) {
  const Outcome help = RunWithoutDisplay({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option :
       {"Usage: lunt [options]", "-h, --help", "--version", "-d, --device <NAME>", "ALSA device"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option << " in\n" << help.out;
  }
  EXPECT_EQ(RunWithoutDisplay({"-h"}).out, help.out);
  const Outcome full = RunWithoutDisplay({"--help"}, ">/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("lunt: cannot write to standard output"), std::string::npos) << full.err;
}

}  // namespace
}  // namespace lunt::test
