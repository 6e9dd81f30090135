// SPDX-License-Identifier: MIT
// lunt-tones: lists, renders and plays the signals of every key of the four signalling plans,
// through the same engine as the window.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "commands.hpp"
#include "exit_status.hpp"
#include "output_file.hpp"
#include "quoted.hpp"

namespace {

using namespace lunt::cli;

int Complain(const std::string& message, int status) {
  std::cerr << "lunt-tones: " << lunt::WithControlsEscaped(message) << '\n';
  return status;
}

// A closed standard stream gets a descriptor that refuses writes, so that a file opened later
// cannot take its number, and output meant for it fails instead of landing in that file.
void HoldClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (held >= 0 && held != fd) {
        ::dup2(held, fd);
        ::close(held);
      }
    }
  }
}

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

int Run(int argc, char** argv) {
  CLI::App app{"Lists, renders and plays the tone signals of the LUNT keys.", "lunt-tones"};
  app.set_version_flag("--version", std::string("lunt-tones ") + LUNT_VERSION);
  app.require_subcommand(1);
  app.footer(
      "MODE: 1..4 or dtiv, sip2, sip1, lunt (numbers may have leading zeros).\n"
      "KEY:  code:K (code button 1..30, modes 2-4), grid:N-M (DTIV grid, mode 1),\n"
      "      circular:7 | circular:11 (mode 1), key:T (function key Tag 1..8, modes 2-4)\n"
      "      or a function key's caption: Передача Прием ДСП ДНЦ ЛОК РЕМ ОТБ БЛК.\n"
      "Exit status: 0 done, 1 the audio device or the output failed, 2 bad arguments.");

  std::optional<std::string> list_mode;
  auto* list = app.add_subcommand("list", "every key of the mode(s): key, caption, hint, signal");
  list->add_option("MODE", list_mode, "only this mode");

  RenderRequest render_request;
  auto* render = app.add_subcommand("render", "write the samples of a key as WAV or raw PCM");
  render->add_option("MODE", render_request.mode)->required();
  render->add_option("KEY", render_request.key)->required();
  render->add_option("-o,--output", render_request.output,
                     "file to write (default or -: standard output)");
  render->add_flag("--raw", render_request.raw,
                   "headerless 16-bit little-endian PCM (also for .raw/.pcm names)");

  std::string mode, key;
  auto* play = app.add_subcommand("play", "play a key's signal on the default audio output");
  play->add_option("MODE", mode)->required();
  play->add_option("KEY", key)->required();
  std::string pcm = "default";
  play->add_option("-d,--device", pcm, "ALSA device to play on")->capture_default_str();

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

  try {
    if (*list) return ListKeys(list_mode);
    if (*render) return RenderKeyToOutput(render_request);
    return PlayKey(mode, key, pcm);
  } catch (const std::invalid_argument& e) {  // BadOutputPath too
    return Complain(e.what(), kBadInput);
  } catch (const lunt::OutputFailed& e) {
    return Complain(e.what(), kFailed);
  } catch (const DeviceFailed& e) {
    return Complain(e.what(), kFailed);
  } catch (const std::exception& e) {
    return Complain(e.what(), kFailed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  return FinishStandardOutput(Run(argc, argv));
}
