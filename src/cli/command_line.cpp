// SPDX-License-Identifier: MIT
#include "command_line.hpp"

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
// The fullest build is tested first: with LUNT_HAS_CHECK set, the text above is taken whatever
// LUNT_HAS_DECODER says, so this one is for a decoder without check.
constexpr const char* kSummary =
    "Lists, renders, plays and decodes the tone signals of the LUNT keys.";
#else
constexpr const char* kSummary = "Lists, renders and plays the tone signals of the LUNT keys.";
#endif
#ifdef _WIN32
constexpr const char* kPlayHelp = "play keys' signals on a waveOut device, in order";
constexpr const char* kPlayDeviceHelp =
    "waveOut device to play on: its name as devices lists it, its number, or default";
// DescribeProgram puts kExitStatus straight after this text, so its last line has to end in a line
// break.
constexpr const char* kWavOutput =
    "A WAV file: write it with -o FILE. PowerShell 5.1's > re-encodes a program's output as\n"
    "text and corrupts it; a WAV is not written to the console.\n";
constexpr const char* kExitInterrupted = "130 stopped by Ctrl-C or by closing the console.";
constexpr const char* kDevicesHelp = "the waveOut playback devices: name, tab, description";
constexpr const char* kCaptureDevicesHelp =
    "the waveIn input devices instead, which decode --device listens on";
// WAV and raw samples are read by our own reader.
[[maybe_unused]] constexpr const char* kDecodeHelp =
    "name the keys whose signals are in a recording or on an input device, as found";
// Only AddDecodeCommand uses the decode texts; a build without LUNT_HAS_DECODER compiles them but
// not that function, hence [[maybe_unused]].
[[maybe_unused]] constexpr const char* kDecodeFileHelp =
    "a WAV file (PCM or float samples), - for standard input";
[[maybe_unused]] constexpr const char* kDecodeDeviceHelp =
    "listen on this waveIn input device: its name as devices --capture lists it, its number, "
    "or default (alone: default)";
#else
constexpr const char* kPlayHelp = "play keys' signals on an ALSA output, in order";
constexpr const char* kPlayDeviceHelp = "ALSA device to play on";
constexpr const char* kDevicesHelp = "the ALSA playback devices: name, tab, description";
constexpr const char* kCaptureDevicesHelp = "the capture devices instead, for decode --device";
constexpr const char* kWavOutput = "";
// Both numbers follow the shell's custom of 128 plus the signal's number: SIGINT is 2 and SIGTERM
// is 15.
constexpr const char* kExitInterrupted = "130 stopped by Ctrl-C\n(SIGINT), 143 by SIGTERM.";
[[maybe_unused]] constexpr const char* kDecodeHelp =
    "name the keys whose signals are in a recording or on a live input, as found";
[[maybe_unused]] constexpr const char* kDecodeFileHelp =
    "a sound file (WAV or any libsndfile reads), - for standard input";
[[maybe_unused]] constexpr const char* kDecodeDeviceHelp =
    "listen on this ALSA capture device (alone: default)";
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
// Ends in a line break where the two texts above end in a comma and a space; each time
// kExitInterrupted is joined on directly and goes on with 130.
constexpr const char* kExitStatus =
    "Exit status: 0 done, 1 the audio device or the output failed, 2 bad arguments,\n";
#endif

// --detune and --level, as render and play take them.
void AddShapingOptions(CLI::App& command, ShapingOptions& shaping) {
  // The range in the help text is written by hand and has to follow kDetuneBounds. By the formula,
  // 1.5 gives a factor of 1.015 and -10 gives 0.9.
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
  // Exactly one command per run: none at all is a parse error.
  app.require_subcommand(1);
  // The three constants at the end carry what differs between builds. std::string around
  // kWavOutput makes the + signs join text, since a literal and a const char* cannot be added.
  app.footer(
      "MODE: 1..4, dtiv, sip2, sip1, lunt, or the window's caption (ЛУНТ, СР-34 СИП-1, СИП-2,\n"
      "      ДТИВ; any case). Numbers may have leading zeros.\n"
      "KEY:  code:K (code button 1..30, modes 2-4), grid:N-M (DTIV grid, mode 1),\n"
      "      circular:7 | circular:11 (mode 1), key:T (function key Tag 1..8, modes 2-4),\n"
      "      or the key's caption as the window shows it: \"3 - 8\", \"2 - 1\",\n"
      "      \"Циркуляр 2 / 7\", Передача Прием ДСП ДНЦ ЛОК РЕМ ОТБ БЛК (any case).\n" +
      std::string(kWavOutput) + kExitStatus + kExitInterrupted);
}

// As in the other functions here, CLI11 keeps references to the request's fields and writes to
// them while parsing, so the request has to outlive the parse. The returned command belongs to
// `app` and must not be deleted.
CLI::App* AddListCommand(CLI::App& app, ListRequest& request) {
  CLI::App* const list =
      app.add_subcommand("list", "every key of the mode(s): mode, key, caption, hint, sends");
  list->add_option("MODE", request.mode, "only this mode");
  list->add_flag("--json", request.json,
                 "one JSON array: mode, key, caption, hint, samples and the tones in order");
  return list;
}

CLI::App* AddRenderCommand(CLI::App& app, RenderRequest& request) {
  CLI::App* const render = app.add_subcommand(
      "render", "write the samples of a key as WAV or raw PCM, or of all keys into a folder");
  render->add_option("MODE", request.mode, "a mode, or all")->required();
  // Optional because MODE all can go without a key.
  render->add_option("KEY", request.key, "a key, or all");
  render->add_option("-o,--output", request.output,
                     "file to write (default or -: standard output)");
  // -d is the folder here but the device in play, decode and check; short names belong to their
  // own command, so they do not clash.
  render->add_option("-d,--dir", request.folder,
                     "with all: write FOLDER/<mode>/<key>.wav for every key (':' as '_')");
  render->add_flag("--raw", request.raw,
                   "headerless 16-bit little-endian PCM (also for .raw/.pcm names)");
  AddShapingOptions(*render, request.shaping);
  return render;
}

CLI::App* AddPlayCommand(CLI::App& app, PlayRequest& request) {
  CLI::App* const play = app.add_subcommand("play", kPlayHelp);
  // Positionals are filled in the order they are added, so MODE has to come before KEY: play 2
  // code:1 code:2 gives mode 2 and the keys code:1 and code:2.
  play->add_option("MODE", request.mode)->required();
  play->add_option("KEY", request.keys, "one or more keys")->required();
  // capture_default_str copies the field's present value into the help text, so the request must
  // still hold its defaults when the command is added.
  play->add_option("-d,--device", request.device, kPlayDeviceHelp)->capture_default_str();
  play->add_option("--repeat", request.repeat, "play the list N times (0: until Ctrl-C)")
      ->capture_default_str();
  AddNumberOption(*play, "--gap", request.gap_seconds,
                  "at least this many seconds of silence between signals", PlayRequest::kGapBounds);
  play->add_option("--sweep-detune", request.sweep,
                   "FROM:TO:STEP percent: play once per detune step, announced on stderr");
  AddShapingOptions(*play, request.shaping);
  return play;
}

CLI::App* AddDevicesCommand(CLI::App& app, bool& capture) {
  CLI::App* const devices = app.add_subcommand("devices", kDevicesHelp);
  devices->add_flag("--capture", capture, kCaptureDevicesHelp);
  return devices;
}

#ifdef LUNT_HAS_DECODER
CLI::App* AddDecodeCommand(CLI::App& app, DecodeRequest& request) {
  CLI::App* const decode = app.add_subcommand("decode", kDecodeHelp);
  // No default is set here: DecodeInput turns an absent FILE into -, and CheckArguments needs to
  // see whether one was given beside --device.
  decode->add_option("FILE", request.input, kDecodeFileHelp);
  decode->add_flag("--raw", request.raw, "FILE is 16-bit little-endian mono PCM");
  // Left without a value when absent, since CheckArguments refuses a rate without --raw;
  // DecodeInput then fills in kSampleRate.
  AddNumberOption(*decode, "--rate", request.rate, "of --raw input, in Hz (default 8000)",
                  {kLowestRate, kHighestRate});
  // The name may be left out: -d alone stores default, while no -d leaves request.device without a
  // value and DecodeCalls reads FILE or standard input. A word that follows is taken as the name,
  // so decode -d a.wav listens on a device called a.wav.
  decode->add_option("-d,--device", request.device, kDecodeDeviceHelp)
      ->expected(0, 1)
      ->default_str("default");
  AddNumberOption(*decode, "--seconds", request.seconds, "with --device: stop after S seconds",
                  DecodeRequest::kSecondsBounds);
  decode->add_option("-m,--mode", request.mode, "look only for this mode's keys");
  decode->add_flag("--json", request.json,
                   "one JSON object a line, with the confidence and each segment's frequencies, "
                   "length, level and SNR");
  // The 0.05 is written by hand, while MinConfidence falls back on kDefaultMinConfidence; a change
  // of one calls for the other.
  AddNumberOption(*decode, "--min-confidence", request.min_confidence,
                  "report calls down to this confidence, 0 to 1 (default 0.05): lower shows "
                  "candidates that another reading explains nearly as well",
                  DecodeRequest::kConfidenceBounds);
  return decode;
}
#endif

#ifdef LUNT_HAS_CHECK
CLI::App* AddCheckCommand(CLI::App& app, CheckRequest& request) {
  CLI::App* const check = app.add_subcommand(
      "check", "play keys on an output while listening on an input: how was each heard?");
  check->add_option("MODE", request.mode)->required();
  check->add_option("KEY", request.keys, "one or more keys")->required();
  check->add_option("-d,--device", request.device, kPlayDeviceHelp)->capture_default_str();
  // Unlike decode's --device, this does not switch the source: request.capture already holds
  // default, so leaving the option out and giving it alone come to the same.
  check
      ->add_option("--capture", request.capture,
                   "ALSA capture device to listen on (alone: default)")
      ->expected(0, 1)
      ->default_str("default");
  check->add_option("--repeat", request.repeat, "send the list N times (0: until Ctrl-C)")
      ->capture_default_str();
  AddNumberOption(*check, "--gap", request.gap_seconds,
                  "at least this many seconds of silence between signals", PlayRequest::kGapBounds);
  // Added by itself, not through AddShapingOptions, which would also add a --level of one value
  // and clash with the one below.
  AddNumberOption(*check, "--detune", request.detune_percent,
                  "multiply every frequency by 1 + PERCENT/100 (-10..+10)",
                  ShapingOptions::kDetuneBounds);
  check->add_option("--sweep-detune", request.sweep,
                    "FROM:TO:STEP percent: send once per step; ends with the acceptance band");
  // expected(1) limits each --level to one word; a vector option would otherwise also take the
  // words after it, such as MODE and KEY. TakeAll keeps the values of repeated uses: --level
  // -10,-40 --level -20 stores the two strings -10,-40 and -20, the comma not yet split.
  check
      ->add_option("--level", request.levels,
                   "scale the amplitude by DB (-60..0); several (-10,-40 or repeated): send at "
                   "each, ending with the acceptance band")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  check->add_flag("--json", request.json, "one JSON object a line");
  check->add_option("--report", request.report,
                    "also write an HTML page with a spectrogram of each signal as heard");
  return check;
}
#endif

}  // namespace lunt::cli
