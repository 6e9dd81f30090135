// SPDX-License-Identifier: MIT
#include "command_line.hpp"

#include <algorithm>
#include <array>

#ifdef LUNT_HAS_DECODER
#include "sound_input.hpp"
#endif

namespace lunt::cli {
namespace {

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
constexpr const char* kWavOutput =
    "A WAV file: write it with -o FILE. PowerShell 5.1's > re-encodes a program's output as\n"
    "text and corrupts it; a WAV is not written to the console.\n";
constexpr const char* kExitInterrupted = "130 stopped by Ctrl-C or by closing the console.";
constexpr const char* kDevicesHelp = "the waveOut playback devices: name, tab, description";
// WAV and raw samples are read by our own reader; there is no capture in this build.
[[maybe_unused]] constexpr const char* kDecodeHelp =
    "name the keys whose signals are in a recording, as found";
[[maybe_unused]] constexpr const char* kDecodeFileHelp =
    "a WAV file (PCM or float samples), - for standard input";
[[maybe_unused]] constexpr const char* kDecodeDeviceHelp =
    "not in the Windows build (exit status 2)";
#else
constexpr const char* kPlayHelp = "play keys' signals on an ALSA output, in order";
constexpr const char* kPlayDeviceHelp = "ALSA device to play on";
constexpr const char* kWavOutput = "";
constexpr const char* kExitInterrupted = "130 stopped by Ctrl-C\n(SIGINT), 143 by SIGTERM.";
constexpr const char* kDevicesHelp = "the ALSA playback devices: name, tab, description";
[[maybe_unused]] constexpr const char* kDecodeHelp =
    "name the keys whose signals are in a recording or on a live input, as found";
[[maybe_unused]] constexpr const char* kDecodeFileHelp =
    "a sound file (WAV or any libsndfile reads), - for standard input";
[[maybe_unused]] constexpr const char* kDecodeDeviceHelp =
    "listen on this ALSA capture device (alone: default)";
#endif
#if defined(LUNT_HAS_CHECK)
constexpr const char* kCheckHelp =
    "play keys on an output while listening on an input: how was each heard?";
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

// --detune and --level, as render and play take them.
void AddShapingOptions(CLI::App& command, ShapingOptions& shaping) {
  AddNumberOption(command, "--detune", shaping.detune_percent,
                  "multiply every frequency by 1 + PERCENT/100 (-10..+10)",
                  ShapingOptions::kDetuneBounds);
  AddNumberOption(command, "--level", shaping.level_db, "scale the amplitude by DB (-60..0)",
                  ShapingOptions::kLevelBounds);
}

}  // namespace

void DescribeProgram(CLI::App& app) {
  app.description(kSummary);
  app.set_version_flag("--version", std::string("lunt-tones ") + LUNT_VERSION);
  app.require_subcommand(1);
  app.footer(
      "MODE: 1..4, dtiv, sip2, sip1, lunt, or the window's caption (ЛУНТ, СР-34 СИП-1, СИП-2,\n"
      "      ДТИВ; any case). Numbers may have leading zeros.\n"
      "KEY:  code:K (code button 1..30, modes 2-4), grid:N-M (DTIV grid, mode 1),\n"
      "      circular:7 | circular:11 (mode 1), key:T (function key Tag 1..8, modes 2-4),\n"
      "      or the key's caption as the window shows it: \"3 - 8\", \"2 - 1\",\n"
      "      \"Циркуляр 2 / 7\", Передача Прием ДСП ДНЦ ЛОК РЕМ ОТБ БЛК (any case).\n" +
      std::string(kWavOutput) + kExitStatus + kExitInterrupted);
}

namespace {

void DefineListOptions(CLI::App& list, ListRequest& request) {
  list.add_option("MODE", request.mode, "only this mode");
  list.add_flag("--json", request.json,
                "one JSON array: mode, key, caption, hint, samples and the tones in order");
}

void DefineRenderOptions(CLI::App& render, RenderRequest& request) {
  render.add_option("MODE", request.mode, "a mode, or all")->required();
  render.add_option("KEY", request.key, "a key, or all");
  render.add_option("-o,--output", request.output, "file to write (default or -: standard output)");
  render.add_option("-d,--dir", request.folder,
                    "with all: write FOLDER/<mode>/<key>.wav for every key (':' as '_')");
  render.add_flag("--raw", request.raw,
                  "headerless 16-bit little-endian PCM (also for .raw/.pcm names)");
  AddShapingOptions(render, request.shaping);
}

void DefinePlayOptions(CLI::App& play, PlayRequest& request) {
  play.add_option("MODE", request.mode)->required();
  play.add_option("KEY", request.keys, "one or more keys")->required();
  play.add_option("-d,--device", request.device, kPlayDeviceHelp)->capture_default_str();
  play.add_option("--repeat", request.repeat, "play the list N times (0: until Ctrl-C)")
      ->capture_default_str();
  AddNumberOption(play, "--gap", request.gap_seconds,
                  "at least this many seconds of silence between signals", PlayRequest::kGapBounds);
  play.add_option("--sweep-detune", request.sweep,
                  "FROM:TO:STEP percent: play once per detune step, announced on stderr");
  AddShapingOptions(play, request.shaping);
}

void DefineDevicesOptions([[maybe_unused]] CLI::App& devices, [[maybe_unused]] bool& capture) {
#ifndef _WIN32  // the Windows build does not decode
  devices.add_flag("--capture", capture, "the capture devices instead, for decode --device");
#endif
}

#ifdef LUNT_HAS_DECODER
void DefineDecodeOptions(CLI::App& decode, DecodeRequest& request) {
  decode.add_option("FILE", request.input, kDecodeFileHelp);
  decode.add_flag("--raw", request.raw, "FILE is 16-bit little-endian mono PCM");
  AddNumberOption(decode, "--rate", request.rate, "of --raw input, in Hz (default 8000)",
                  {kLowestRate, kHighestRate});
  decode.add_option("-d,--device", request.device, kDecodeDeviceHelp)
      ->expected(0, 1)
      ->default_str("default");
  AddNumberOption(decode, "--seconds", request.seconds, "with --device: stop after S seconds",
                  DecodeRequest::kSecondsBounds);
  decode.add_option("-m,--mode", request.mode, "look only for this mode's keys");
  decode.add_flag("--json", request.json,
                  "one JSON object a line, with the confidence and each segment's frequencies, "
                  "length, level and SNR");
  AddNumberOption(decode, "--min-confidence", request.min_confidence,
                  "report calls down to this confidence, 0 to 1 (default 0.2): lower shows "
                  "candidates that another reading explains nearly as well",
                  DecodeRequest::kConfidenceBounds);
}
#endif

#ifdef LUNT_HAS_CHECK
void DefineCheckOptions(CLI::App& check, CheckRequest& request) {
  check.add_option("MODE", request.mode)->required();
  check.add_option("KEY", request.keys, "one or more keys")->required();
  check.add_option("-d,--device", request.device, kPlayDeviceHelp)->capture_default_str();
  check
      .add_option("--capture", request.capture, "ALSA capture device to listen on (alone: default)")
      ->expected(0, 1)
      ->default_str("default");
  check.add_option("--repeat", request.repeat, "send the list N times (0: until Ctrl-C)")
      ->capture_default_str();
  AddNumberOption(check, "--gap", request.gap_seconds,
                  "at least this many seconds of silence between signals", PlayRequest::kGapBounds);
  AddNumberOption(check, "--detune", request.detune_percent,
                  "multiply every frequency by 1 + PERCENT/100 (-10..+10)",
                  ShapingOptions::kDetuneBounds);
  check.add_option("--sweep-detune", request.sweep,
                   "FROM:TO:STEP percent: send once per step; ends with the acceptance band");
  check
      .add_option("--level", request.levels,
                  "scale the amplitude by DB (-60..0); several (-10,-40 or repeated): send at "
                  "each, ending with the acceptance band")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  check.add_flag("--json", request.json, "one JSON object a line");
  check.add_option("--report", request.report,
                   "also write an HTML page with a spectrogram of each signal as heard");
}
#endif

}  // namespace

Commands AddCommands(CLI::App& app, Requests& requests, std::string_view first_argument) {
  Commands c;
  c.list = app.add_subcommand("list", "every key of the mode(s): mode, key, caption, hint, sends");
  c.render = app.add_subcommand(
      "render", "write the samples of a key as WAV or raw PCM, or of all keys into a folder");
  c.play = app.add_subcommand("play", kPlayHelp);
  c.devices = app.add_subcommand("devices", kDevicesHelp);
#ifdef LUNT_HAS_DECODER
  c.decode = app.add_subcommand("decode", kDecodeHelp);
#endif
#ifdef LUNT_HAS_CHECK
  c.check = app.add_subcommand("check", kCheckHelp);
#endif
  // One command is parsed, and a first argument that names one is that command (the program
  // itself takes no values): the other commands' options could never be reached.
  const std::array all{c.list, c.render, c.play, c.devices, c.decode, c.check};
  const bool names_a_command = std::any_of(all.begin(), all.end(), [&](const CLI::App* command) {
    return command != nullptr && command->get_name() == first_argument;
  });
  const auto wanted = [&](const CLI::App* command) {
    return command != nullptr && (!names_a_command || command->get_name() == first_argument);
  };
  if (wanted(c.list)) DefineListOptions(*c.list, requests.list);
  if (wanted(c.render)) DefineRenderOptions(*c.render, requests.render);
  if (wanted(c.play)) DefinePlayOptions(*c.play, requests.play);
  if (wanted(c.devices)) DefineDevicesOptions(*c.devices, requests.capture_devices);
#ifdef LUNT_HAS_DECODER
  if (wanted(c.decode)) DefineDecodeOptions(*c.decode, requests.decode);
#endif
#ifdef LUNT_HAS_CHECK
  if (wanted(c.check)) DefineCheckOptions(*c.check, requests.check);
#endif
  return c;
}

}  // namespace lunt::cli
