// SPDX-License-Identifier: MIT
// lunt-tones: lists, renders and plays the signals of every key of the four signalling plans,
// through the same engine as the window.
#ifdef _WIN32
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "windows_text.hpp"
#include "winmm_wave_out.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32
// Samples and UTF-8 text go out byte for byte, as on Linux: no newline translation, and a
// console shows the text as UTF-8.
void HoldClosedStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}
#else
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

int Run(int argc, char** argv) {
  CLI::App app{"Lists, renders, plays and decodes the tone signals of the LUNT keys.",
               "lunt-tones"};
  app.set_version_flag("--version", std::string("lunt-tones ") + LUNT_VERSION);
  app.require_subcommand(1);
  app.footer(
      "MODE: 1..4, dtiv, sip2, sip1, lunt, or the window's caption (ЛУНТ, СР-34 СИП-1, СИП-2,\n"
      "      ДТИВ; any case). Numbers may have leading zeros.\n"
      "KEY:  code:K (code button 1..30, modes 2-4), grid:N-M (DTIV grid, mode 1),\n"
      "      circular:7 | circular:11 (mode 1), key:T (function key Tag 1..8, modes 2-4),\n"
      "      or the key's caption as the window shows it: \"3 - 8\", \"2 - 1\",\n"
      "      \"Циркуляр 2 / 7\", Передача Прием ДСП ДНЦ ЛОК РЕМ ОТБ БЛК (any case).\n"
      "Exit status: 0 done, 1 the audio device or the output failed, 2 bad arguments or an\n"
      "unreadable input, 130 play or decode stopped by Ctrl-C.");

  ListRequest list_request;
  auto* list = app.add_subcommand("list", "every key of the mode(s): key, caption, hint, signal");
  list->add_option("MODE", list_request.mode, "only this mode");
  list->add_flag("--json", list_request.json,
                 "one JSON array: mode, key, caption, hint, samples and the tones in order");

  const auto add_shaping = [](CLI::App* command, ShapingOptions& shaping) {
    command
        ->add_option("--detune", shaping.detune_percent,
                     "multiply every frequency by 1 + PERCENT/100 (-10..+10)")
        ->check(CLI::Range(-10.0, 10.0));
    command->add_option("--level", shaping.level_db, "scale the amplitude by DB (-60..0)")
        ->check(CLI::Range(-60.0, 0.0));
  };

  RenderRequest render_request;
  auto* render = app.add_subcommand(
      "render", "write the samples of a key as WAV or raw PCM, or of all keys into a folder");
  render->add_option("MODE", render_request.mode, "a mode, or all")->required();
  render->add_option("KEY", render_request.key, "a key, or all");
  render->add_option("-o,--output", render_request.output,
                     "file to write (default or -: standard output)");
  render->add_option("-d,--dir", render_request.folder,
                     "with all: write FOLDER/<mode>/<key>.wav for every key");
  render->add_flag("--raw", render_request.raw,
                   "headerless 16-bit little-endian PCM (also for .raw/.pcm names)");
  add_shaping(render, render_request.shaping);

  PlayRequest play_request;
  auto* play = app.add_subcommand("play", "play keys' signals on an ALSA output, in order");
  play->add_option("MODE", play_request.mode)->required();
  play->add_option("KEY", play_request.keys, "one or more keys")->required();
  play->add_option("-d,--device", play_request.device, "ALSA device to play on")
      ->capture_default_str();
  play->add_option("--repeat", play_request.repeat, "play the list N times (0: until Ctrl-C)")
      ->capture_default_str();
  play->add_option("--gap", play_request.gap_seconds, "seconds of silence between signals")
      ->capture_default_str();
  play->add_option("--sweep-detune", play_request.sweep,
                   "FROM:TO:STEP percent: play once per detune step, announced on stderr");
  add_shaping(play, play_request.shaping);

  bool capture_devices = false;
#ifdef _WIN32
  app.add_subcommand("devices", "the waveOut playback devices: name, tab, description");
#else
  app.add_subcommand("devices", "the ALSA playback devices: name, tab, description")
      ->add_flag("--capture", capture_devices, "the capture devices instead, for decode --device");
#endif

#ifdef LUNT_HAS_DECODER
  DecodeRequest decode_request;
  auto* decode = app.add_subcommand(
      "decode", "name the keys whose signals are in a recording or on a live input, as found");
  decode->add_option("FILE", decode_request.input,
                     "a sound file (WAV or any libsndfile reads), - for standard input");
  decode->add_flag("--raw", decode_request.raw, "FILE is 16-bit little-endian mono PCM");
  decode->add_option("--rate", decode_request.rate, "of --raw input, in Hz (default 8000)");
  decode
      ->add_option("-d,--device", decode_request.device,
                   "listen on this ALSA capture device (alone: default)")
      ->expected(0, 1)
      ->default_str("default");
  decode->add_option("--seconds", decode_request.seconds, "with --device: stop after S seconds");
  decode->add_option("-m,--mode", decode_request.mode, "look only for this mode's keys");
  decode->add_flag("--json", decode_request.json,
                   "one JSON object a line, with the confidence and each segment's frequencies, "
                   "length, level and SNR");
  decode->add_option("--min-confidence", decode_request.min_confidence,
                     "report calls down to this confidence, 0 to 1 (default 0.2): lower shows "
                     "candidates that another reading explains nearly as well");
#endif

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
    if (*list) return ListKeys(list_request);
    if (*render) return RenderKeys(render_request);
    if (*play) {
      CatchInterrupts();
      return PlayKeys(play_request);
    }
#ifdef LUNT_HAS_DECODER
    if (*decode) {
      CatchInterrupts();
      return DecodeCalls(decode_request);
    }
#endif
    return ListDevices(capture_devices);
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

#ifdef _WIN32
// The arguments as the user typed them, in UTF-8 (the narrow argv of Windows is in the ANSI code
// page, which cannot hold the Cyrillic captions).
int main(int, char**) {
  HoldClosedStandardStreams();
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(lunt::Utf8(wide[i]));
  LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = FinishStandardOutput(Run(argc, argv.data()));
  if (lunt::WinmmWaveOut::AnyAbandoned()) {
    // The audio driver may be stuck behind a sound server that stopped answering: end without
    // unloading it, which would crash the process after its work is done.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  }
  return status;
}
#else
int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  return FinishStandardOutput(Run(argc, argv));
}
#endif
