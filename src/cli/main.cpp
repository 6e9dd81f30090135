// SPDX-License-Identifier: MIT
// lunt-tones: lists, renders and plays the signals of every key of the four signalling plans,
// through the same engine as the window.
#ifdef _WIN32
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "windows_text.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#ifdef LUNT_AUDIO_HELPER
#include "audio_helper.hpp"
#endif
#include "command_line.hpp"
#include "exit_status.hpp"
#include "interrupt.hpp"
#include "output_file.hpp"
#include "platform_wave_out.hpp"
#include "quoted.hpp"

namespace {

using namespace lunt::cli;

// Every failure ends here: its line has gone out to standard error before its status is
// returned.
int Complain(const std::string& message, int status) {
  lunt::WriteStandardErrorLine("lunt-tones: " + lunt::WithControlsEscaped(message) + '\n');
  return status;
}

#ifdef _WIN32
// Samples and UTF-8 text go out byte for byte, as on Linux: no newline translation, and a
// console shows the text as UTF-8.
void HoldClosedStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  UseUtf8Console();
}
#else
// A closed standard stream gets a descriptor that refuses what the stream is for (reading
// standard input, writing the others), so that a file opened later cannot take its number, and
// what is meant for the stream fails instead of landing in that file or reading as empty.
void HoldClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int refused = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
      const int held = ::open("/dev/null", refused | O_CLOEXEC);
      if (held >= 0 && held != fd) {
        ::dup2(held, fd);
        ::close(held);
      }
    }
  }
}
#endif

// Everything written to standard output must have arrived: a full disk, a closed pipe or a
// closed stream is a failure, whatever the command.
int FinishStandardOutput(int status) {
  std::cout.flush();
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  const int err = errno;
  if (std::fclose(stdout) != 0 || failed) {
    if (status != kDone) return status;  // the first failure has been reported already
    const int reason = err != 0 ? err : errno;
    return Complain(std::string("cannot write to standard output") +
                        (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()),
                    kFailed);
  }
  return status;
}

// --help and --version: their text goes to standard output like any other output, so that a
// failure to write it is reported.
int PrintInformation(const CLI::App& app, const CLI::Error& e) {
  std::ostringstream text;
  std::ostringstream errors;
  const int status = app.exit(e, text, errors);
  const std::string out = text.str();
  try {
    lunt::WriteStandardOutput({out.begin(), out.end()});
  } catch (const lunt::OutputFailed& failure) {
    return Complain(failure.what(), kFailed);
  }
  return status;
}

// Parses the command line into the requests its commands are bound to; the exit status when it
// is answered (--help, --version) or refused, nothing when the chosen command is to run.
std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return PrintInformation(app, e);
  } catch (const CLI::CallForAllHelp& e) {
    return PrintInformation(app, e);
  } catch (const CLI::CallForVersion& e) {
    return PrintInformation(app, e);
  } catch (const CLI::ParseError& e) {
    return Complain(std::string(e.what()) + " (see lunt-tones --help)", kBadInput);
  }
  return std::nullopt;
}

// Runs a command: what it throws is reported as one line, with the exit status it stands for.
int RunReportingFailures(const std::function<int()>& command) {
  try {
    return command();
  } catch (const std::invalid_argument& e) {  // BadOutputPath too
    return Complain(e.what(), kBadInput);
  } catch (const std::exception& e) {  // OutputFailed, DeviceFailed and the unforeseen
    // A wait the interrupt cut short (a write to a full pipe) is the interrupt, not a failure.
    if (Interrupted()) return InterruptedStatus();
    return Complain(e.what(), kFailed);
  }
}

#ifndef LUNT_AUDIO_HELPER
// A command that waits on a device or an input: Ctrl-C ends it as it stands.
int RunInterruptible(const std::function<int()>& command) {
  CatchInterrupts();
  return command();
}
#endif

int Run(int argc, char** argv) {
  ExitOnInterrupt();
  CLI::App app{"", "lunt-tones"};
  DescribeProgram(app);
  Requests r;
  const CLI::App* const list = AddListCommand(app, r.list);
  const CLI::App* const render = AddRenderCommand(app, r.render);
  [[maybe_unused]] const CLI::App* const play = AddPlayCommand(app, r.play);
  AddDevicesCommand(app, r.capture_devices);
#ifdef LUNT_HAS_DECODER
  [[maybe_unused]] const CLI::App* const decode = AddDecodeCommand(app, r.decode);
#endif
#ifdef LUNT_HAS_CHECK
  [[maybe_unused]] const CLI::App* const check = AddCheckCommand(app, r.check);
#endif
  if (const std::optional<int> answered = Parse(app, argc, argv)) return *answered;

  return RunReportingFailures([&] {
    if (*list) return ListKeys(r.list);
    if (*render) return RenderKeys(r.render);
#ifdef LUNT_AUDIO_HELPER
    RunInAudioHelper(argv);
#else
    if (*play) return RunInterruptible([&] { return PlayKeys(r.play); });
#ifdef LUNT_HAS_DECODER
    if (*decode) return RunInterruptible([&] { return DecodeCalls(r.decode); });
#endif
#ifdef LUNT_HAS_CHECK
    if (*check) return RunInterruptible([&] { return CheckKeys(r.check); });
#endif
    return ListDevices(r.capture_devices);
#endif
  });
}

}  // namespace

#ifdef _WIN32
int main(int, char**) {
  HoldClosedStandardStreams();
  std::vector<std::string> args = lunt::CommandLineArguments();
  const int argc = static_cast<int>(args.size());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = FinishStandardOutput(Run(argc, argv.data()));
  RestoreConsoleCodePage();
  return lunt::FinishWithAudio(status);
}
#else
int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  return FinishStandardOutput(Run(argc, argv));
}
#endif
