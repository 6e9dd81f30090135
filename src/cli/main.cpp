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
#include <iostream>
#include <sstream>

#ifdef LUNT_AUDIO_HELPER
#include "audio_helper.hpp"
#endif
#include "commands.hpp"
#include "exit_status.hpp"
#include "interrupt.hpp"
#include "output_file.hpp"
#include "platform_wave_out.hpp"
#include "quoted.hpp"
#ifdef LUNT_HAS_DECODER
#include "sound_input.hpp"
#endif

namespace {

using namespace lunt::cli;

// What --help says differs where the builds differ: the audio system, whether the decoder
// (decode) is in the build, and capture (decode --device, check). Each difference is written
// here once.
#if defined(LUNT_HAS_CHECK)
constexpr const char* kSummary =
    "Lists, renders, plays, decodes and checks the tone signals of the LUNT keys.";
#elif defined(LUNT_HAS_DECODER)
constexpr const char* kSummary =
    "Lists, renders, plays and decodes the tone signals of the LUNT keys.";
#else
constexpr const char* kSummary = "Lists, renders and plays the tone signals of the LUNT keys.";
#endif
#ifdef _WIN32
constexpr const char* kPlayHelp = "play keys' signals on a waveOut device, in order";
constexpr const char* kPlayDeviceHelp =
    "waveOut device to play on: its name as devices lists it, its number, or default";
constexpr const char* kExitInterrupted = "130 stopped by Ctrl-C or by closing the console.";
// WAV and raw samples are read by our own reader; there is no capture in this build.
constexpr const char* kDecodeHelp = "name the keys whose signals are in a recording, as found";
constexpr const char* kDecodeFileHelp = "a WAV file (PCM or float samples), - for standard input";
constexpr const char* kDecodeDeviceHelp = "not in the Windows build (exit status 2)";
#else
constexpr const char* kPlayHelp = "play keys' signals on an ALSA output, in order";
constexpr const char* kPlayDeviceHelp = "ALSA device to play on";
constexpr const char* kExitInterrupted = "130 stopped by Ctrl-C\n(SIGINT), 143 by SIGTERM.";
constexpr const char* kDecodeHelp =
    "name the keys whose signals are in a recording or on a live input, as found";
constexpr const char* kDecodeFileHelp =
    "a sound file (WAV or any libsndfile reads), - for standard input";
constexpr const char* kDecodeDeviceHelp = "listen on this ALSA capture device (alone: default)";
#endif
#if defined(LUNT_HAS_CHECK)
constexpr const char* kExitStatus =
    "Exit status: 0 done, 1 the audio device or the output failed, 2 bad arguments or an\n"
    "unreadable input, 3 check: some signal was not heard right, ";
#elif defined(LUNT_HAS_DECODER)
constexpr const char* kExitStatus =
    "Exit status: 0 done, 1 the audio device or the output failed, 2 bad arguments or an\n"
    "unreadable input, ";
#else
constexpr const char* kExitStatus =
    "Exit status: 0 done, 1 the audio device or the output failed, 2 bad arguments,\n";
#endif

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

int Run(int argc, char** argv) {
  ExitOnInterrupt();
  CLI::App app{kSummary, "lunt-tones"};
  app.set_version_flag("--version", std::string("lunt-tones ") + LUNT_VERSION);
  app.require_subcommand(1);
  app.footer(
      "MODE: 1..4, dtiv, sip2, sip1, lunt, or the window's caption (ЛУНТ, СР-34 СИП-1, СИП-2,\n"
      "      ДТИВ; any case). Numbers may have leading zeros.\n"
      "KEY:  code:K (code button 1..30, modes 2-4), grid:N-M (DTIV grid, mode 1),\n"
      "      circular:7 | circular:11 (mode 1), key:T (function key Tag 1..8, modes 2-4),\n"
      "      or the key's caption as the window shows it: \"3 - 8\", \"2 - 1\",\n"
      "      \"Циркуляр 2 / 7\", Передача Прием ДСП ДНЦ ЛОК РЕМ ОТБ БЛК (any case).\n" +
      std::string(kExitStatus) + kExitInterrupted);

  ListRequest list_request;
  auto* list =
      app.add_subcommand("list", "every key of the mode(s): mode, key, caption, hint, sends");
  list->add_option("MODE", list_request.mode, "only this mode");
  list->add_flag("--json", list_request.json,
                 "one JSON array: mode, key, caption, hint, samples and the tones in order");

  const auto add_shaping = [](CLI::App* command, ShapingOptions& shaping) {
    AddNumberOption(*command, "--detune", shaping.detune_percent,
                    "multiply every frequency by 1 + PERCENT/100 (-10..+10)",
                    ShapingOptions::kDetuneBounds);
    AddNumberOption(*command, "--level", shaping.level_db, "scale the amplitude by DB (-60..0)",
                    ShapingOptions::kLevelBounds);
  };

  RenderRequest render_request;
  auto* render = app.add_subcommand(
      "render", "write the samples of a key as WAV or raw PCM, or of all keys into a folder");
  render->add_option("MODE", render_request.mode, "a mode, or all")->required();
  render->add_option("KEY", render_request.key, "a key, or all");
  render->add_option("-o,--output", render_request.output,
                     "file to write (default or -: standard output)");
  render->add_option("-d,--dir", render_request.folder,
                     "with all: write FOLDER/<mode>/<key>.wav for every key (':' as '_')");
  render->add_flag("--raw", render_request.raw,
                   "headerless 16-bit little-endian PCM (also for .raw/.pcm names)");
  add_shaping(render, render_request.shaping);

  PlayRequest play_request;
  auto* play = app.add_subcommand("play", kPlayHelp);
  play->add_option("MODE", play_request.mode)->required();
  play->add_option("KEY", play_request.keys, "one or more keys")->required();
  play->add_option("-d,--device", play_request.device, kPlayDeviceHelp)->capture_default_str();
  play->add_option("--repeat", play_request.repeat, "play the list N times (0: until Ctrl-C)")
      ->capture_default_str();
  AddNumberOption(*play, "--gap", play_request.gap_seconds,
                  "at least this many seconds of silence between signals", PlayRequest::kGapBounds);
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
  auto* decode = app.add_subcommand("decode", kDecodeHelp);
  decode->add_option("FILE", decode_request.input, kDecodeFileHelp);
  decode->add_flag("--raw", decode_request.raw, "FILE is 16-bit little-endian mono PCM");
  AddNumberOption(*decode, "--rate", decode_request.rate, "of --raw input, in Hz (default 8000)",
                  {kLowestRate, kHighestRate});
  decode->add_option("-d,--device", decode_request.device, kDecodeDeviceHelp)
      ->expected(0, 1)
      ->default_str("default");
  AddNumberOption(*decode, "--seconds", decode_request.seconds,
                  "with --device: stop after S seconds", DecodeRequest::kSecondsBounds);
  decode->add_option("-m,--mode", decode_request.mode, "look only for this mode's keys");
  decode->add_flag("--json", decode_request.json,
                   "one JSON object a line, with the confidence and each segment's frequencies, "
                   "length, level and SNR");
  AddNumberOption(*decode, "--min-confidence", decode_request.min_confidence,
                  "report calls down to this confidence, 0 to 1 (default 0.2): lower shows "
                  "candidates that another reading explains nearly as well",
                  DecodeRequest::kConfidenceBounds);
#endif

#ifdef LUNT_HAS_CHECK
  CheckRequest check_request;
  auto* check = app.add_subcommand(
      "check", "play keys on an output while listening on an input: how was each heard?");
  check->add_option("MODE", check_request.mode)->required();
  check->add_option("KEY", check_request.keys, "one or more keys")->required();
  check->add_option("-d,--device", check_request.device, kPlayDeviceHelp)->capture_default_str();
  check
      ->add_option("--capture", check_request.capture,
                   "ALSA capture device to listen on (alone: default)")
      ->expected(0, 1)
      ->default_str("default");
  check->add_option("--repeat", check_request.repeat, "send the list N times (0: until Ctrl-C)")
      ->capture_default_str();
  AddNumberOption(*check, "--gap", check_request.gap_seconds,
                  "at least this many seconds of silence between signals", PlayRequest::kGapBounds);
  AddNumberOption(*check, "--detune", check_request.detune_percent,
                  "multiply every frequency by 1 + PERCENT/100 (-10..+10)",
                  ShapingOptions::kDetuneBounds);
  check->add_option("--sweep-detune", check_request.sweep,
                    "FROM:TO:STEP percent: send once per step; ends with the acceptance band");
  check
      ->add_option("--level", check_request.levels,
                   "scale the amplitude by DB (-60..0); several (-10,-40 or repeated): send at "
                   "each, ending with the acceptance band")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  check->add_flag("--json", check_request.json, "one JSON object a line");
  check->add_option("--report", check_request.report,
                    "also write an HTML page with a spectrogram of each signal as heard");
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
#ifdef LUNT_AUDIO_HELPER
    RunInAudioHelper(argv);
#else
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
#ifdef LUNT_HAS_CHECK
    if (*check) {
      CatchInterrupts();
      return CheckKeys(check_request);
    }
#endif
    return ListDevices(capture_devices);
#endif
  } catch (const std::invalid_argument& e) {  // BadOutputPath too
    return Complain(e.what(), kBadInput);
  } catch (const std::exception& e) {  // OutputFailed, DeviceFailed and the unforeseen
    // A wait the interrupt cut short (a write to a full pipe) is the interrupt, not a failure.
    if (Interrupted()) return InterruptedStatus();
    return Complain(e.what(), kFailed);
  }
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
