// lunt-tones: lists, renders and plays the signals of every key of the four signalling plans,
// through the same engine as the window.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "alsa_wave_out.hpp"
#include "keys.hpp"
#include "render.hpp"
#include "wav_writer.hpp"

namespace {

constexpr int kBadInput = 2;
constexpr int kDeviceFailure = 1;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void WriteToStdout(const std::vector<std::uint8_t>& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    throw std::runtime_error("cannot write to standard output");
  }
}

int List(const std::optional<std::string>& mode_text) {
  std::vector<std::int32_t> modes = {1, 2, 3, 4};
  if (mode_text) modes = {lunt::ParseMode(*mode_text)};
  std::cout << "mode\tkey\tcaption\thint\tsends\n";
  for (const std::int32_t mode : modes) {
    for (const lunt::KeyListing& k : lunt::KeysOfMode(mode)) {
      std::cout << mode << '\t' << k.name << '\t' << k.caption << '\t' << k.hint << '\t' << k.sends
                << '\n';
    }
  }
  return 0;
}

int Render(const std::string& mode_text, const std::string& key_text, const std::string& output,
           bool raw) {
  const std::int32_t mode = lunt::ParseMode(mode_text);
  const lunt::Key key = lunt::ParseKey(key_text, mode);
  const bool to_stdout = output.empty() || output == "-";
  const bool headerless = raw || EndsWith(output, ".raw") || EndsWith(output, ".pcm");
  const std::vector<std::uint8_t> pcm = lunt::RenderKey(mode, key);
  const std::vector<std::uint8_t> bytes = headerless ? pcm : lunt::WavImage(pcm);
  if (to_stdout) {
    if (!headerless && isatty(STDOUT_FILENO)) {
      throw UsageError("will not write a WAV file to a terminal: give -o FILE or redirect");
    }
    WriteToStdout(bytes);
  } else {
    try {
      lunt::WriteFileAtomically(output, bytes);
    } catch (const std::runtime_error& e) {
      throw UsageError(e.what());
    }
  }
  return 0;
}

int Play(const std::string& mode_text, const std::string& key_text, const std::string& pcm) {
  const std::int32_t mode = lunt::ParseMode(mode_text);
  const lunt::Key key = lunt::ParseKey(key_text, mode);
  lunt::AlsaWaveOut device(pcm);
  lunt::Transmitter transmitter(device);
  transmitter.SetMode(mode);
  switch (lunt::Send(transmitter, key)) {
    case lunt::SendResult::kPlayed:
      return 0;
    case lunt::SendResult::kOpenFailed:
      std::cerr << "lunt-tones: " << device.LastError() << '\n';
      return kDeviceFailure;
    default: {
      const std::string why = device.LastError();
      std::cerr << "lunt-tones: the audio device stopped during playback"
                << (why.empty() ? "" : " (" + why + ")") << '\n';
      return kDeviceFailure;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Lists, renders and plays the tone signals of the LUNT keys.", "lunt-tones"};
  app.set_version_flag("--version", std::string("lunt-tones ") + LUNT_VERSION);
  app.require_subcommand(1);
  app.footer(
      "MODE: 1..4 or dtiv, sip2, sip1, lunt.\n"
      "KEY:  code:K (code button 1..30, modes 2-4), grid:N-M (DTIV grid, mode 1),\n"
      "      circular:7 | circular:11 (mode 1), key:T (function key Tag 1..8, modes 2-4)\n"
      "      or a function key's caption: Передача Прием ДСП ДНЦ ЛОК РЕМ ОТБ БЛК.\n"
      "Exit status: 0 done, 1 the audio device failed, 2 bad input.");

  std::optional<std::string> list_mode;
  auto* list = app.add_subcommand("list", "every key of the mode(s): key, caption, hint, signal");
  list->add_option("MODE", list_mode, "only this mode");

  std::string mode, key, output;
  bool raw = false;
  auto* render = app.add_subcommand("render", "write the samples of a key as WAV or raw PCM");
  render->add_option("MODE", mode)->required();
  render->add_option("KEY", key)->required();
  render->add_option("-o,--output", output, "file to write (default or -: standard output)");
  render->add_flag("--raw", raw, "headerless 16-bit little-endian PCM (also for .raw/.pcm names)");

  auto* play = app.add_subcommand("play", "play a key's signal on the default audio output");
  play->add_option("MODE", mode)->required();
  play->add_option("KEY", key)->required();
  std::string pcm = "default";
  play->add_option("-d,--device", pcm, "ALSA device to play on")->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "lunt-tones: " << e.what() << " (see lunt-tones --help)\n";
    return kBadInput;
  }

  try {
    if (*list) return List(list_mode);
    if (*render) return Render(mode, key, output, raw);
    return Play(mode, key, pcm);
  } catch (const std::invalid_argument& e) {
    std::cerr << "lunt-tones: " << e.what() << '\n';
    return kBadInput;
  } catch (const UsageError& e) {
    std::cerr << "lunt-tones: " << e.what() << '\n';
    return kBadInput;
  } catch (const std::exception& e) {
    std::cerr << "lunt-tones: " << e.what() << '\n';
    return kDeviceFailure;
  }
}
