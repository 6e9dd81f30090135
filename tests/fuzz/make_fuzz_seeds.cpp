// SPDX-License-Identifier: MIT
// The seed corpus of the decode fuzz target: a short signal in every container and encoding
// libsndfile writes here, at rates the decoder takes as they are and rates it decimates, the WAV
// variants a stream may bring, raw samples, and the options decode runs with (each seed's first
// byte, fuzz_options.hpp). Usage: make_fuzz_seeds DIR
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_options.hpp"
#include "render.hpp"

namespace {

namespace fs = std::filesystem;

struct Seed {
  const char* name;
  int format;
  int channels;
  int rate;
};

// The signal at 8000 Hz; other rates are made from it.
constexpr int kSignalRate = 8000;
// Small: the fuzzer mutates best what is short; and under the largest input it is given.
constexpr std::size_t kLargestSeedBytes = 60000;

const Seed kSeeds[] = {
    {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000},
    {"stereo-u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 8000},
    {"pcm24.wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 1, 11025},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 16000},
    {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 3, 8000},
    {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 8000},
    {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000},
    {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000},
    {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, 8000},
    {"w64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 1, 8000},
    {"aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000},
    {"au.au", SF_FORMAT_AU | SF_FORMAT_ALAW, 1, 8000},
    {"caf.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_32, 1, 8000},
    {"svx.8svx", SF_FORMAT_SVX | SF_FORMAT_PCM_S8, 1, 8000},
    {"sds.sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16, 1, 8000},
    {"voc.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 1, 8000},
    {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000},
    {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 8000},
    {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 8000},
    {"mp3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 8000},
    // Decimated by 2 to 8000.5 Hz, by 5, 6, 12 and 48.
    {"pcm16-16001.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16001},
    {"pcm16-44100.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100},
    {"u8-48000.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 48000},
    {"float-96000.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 96000},
    {"u8-384000.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 384000},
    {"flac-48000.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 48000},
};

std::vector<short> Rendered(const std::int32_t mode, const char* key, const double most_seconds) {
  const std::vector<std::uint8_t> pcm = lunt::RenderKey(mode, lunt::ParseKey(key, mode));
  const auto most = static_cast<std::size_t>(most_seconds * kSignalRate);
  std::vector<short> samples;
  for (std::size_t i = 0; i + 1 < pcm.size() && samples.size() < most; i += 2) {
    samples.push_back(static_cast<short>(pcm[i] | (pcm[i + 1] << 8)));
  }
  return samples;
}

// A whole short call between silences, then the start of a longer one cut off by the end.
std::vector<short> SignalSamples() {
  const std::vector<short> silence(kSignalRate / 10, 0);
  std::vector<short> samples = silence;
  std::ranges::copy(Rendered(2, "key:1", 1), std::back_inserter(samples));
  samples.insert(samples.end(), silence.begin(), silence.end());
  std::ranges::copy(Rendered(4, "code:1", 0.3), std::back_inserter(samples));
  return samples;
}

// The signal at `rate` (linearly interpolated), its first `most_samples` at most.
std::vector<short> AtRate(const std::vector<short>& signal, const int rate,
                          const std::size_t most_samples) {
  const double step = static_cast<double>(kSignalRate) / rate;
  std::vector<short> samples;
  for (double at = 0; at + 1 < static_cast<double>(signal.size()) && samples.size() < most_samples;
       at += step) {
    const auto i = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(i);
    samples.push_back(static_cast<short>((1 - f) * signal[i] + f * signal[i + 1]));
  }
  return samples;
}

std::size_t BytesOfSample(const int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
      return 1;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:  // 16-bit, or compressed to less
      return 2;
  }
}

// Puts the option byte in front of the file's bytes.
void PutOptionByte(const fs::path& path, const std::uint8_t byte) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.put(static_cast<char>(byte));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteRaw(const fs::path& path, const std::uint8_t option_byte,
              const std::vector<short>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.put(static_cast<char>(option_byte));
  for (const short s : samples) {
    out.put(static_cast<char>(s & 0xFF));
    out.put(static_cast<char>((s >> 8) & 0xFF));
  }
}

bool Write(const fs::path& path, const Seed& seed, const std::vector<short>& signal) {
  const std::vector<short> mono = AtRate(
      signal, seed.rate,
      kLargestSeedBytes / BytesOfSample(seed.format) / static_cast<std::size_t>(seed.channels));
  SF_INFO info{};
  info.samplerate = seed.rate;
  info.channels = seed.channels;
  info.format = seed.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;  // an encoding this libsndfile does not write
  std::vector<short> frames;
  for (const short s : mono)
    frames.insert(frames.end(), static_cast<std::size_t>(seed.channels), s);
  sf_writef_short(file, frames.data(), static_cast<sf_count_t>(mono.size()));
  sf_close(file);
  PutOptionByte(path, lunt::fuzz::OptionByte(0, 0, std::nullopt));
  return true;
}

// A WAV as a live stream writes it: a data size of "unknown", a chunk before the samples.
void WriteStreamWav(const fs::path& path, const std::vector<short>& mono) {
  std::ofstream out(path, std::ios::binary);
  out.put(static_cast<char>(lunt::fuzz::OptionByte(0, 0, std::nullopt)));
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  };
  out.write("RIFF", 4);
  u32(0xFFFFFFFF);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  out.write("LIST", 4);
  u32(3);
  out.write("abc\0", 4);
  out.write("data", 4);
  u32(0xFFFFFFFF);
  for (const short s : mono) u16(static_cast<std::uint16_t>(s));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path dir(argv[1]);
  fs::create_directories(dir);
  const std::vector<short> signal = SignalSamples();
  int written = 0;
  for (const Seed& seed : kSeeds) written += Write(dir / seed.name, seed, signal);
  WriteStreamWav(dir / "stream.wav", signal);
  ++written;
  // Raw samples at each rate tried.
  for (std::size_t r = 0; r < lunt::fuzz::kRawRates.size(); ++r) {
    const auto rate = static_cast<int>(lunt::fuzz::kRawRates[r]);
    WriteRaw(dir / ("raw-" + std::to_string(rate) + ".raw"), lunt::fuzz::OptionByte(0, 0, r),
             AtRate(signal, rate, kLargestSeedBytes / 2));
    ++written;
  }
  // Each mode, and each confidence bar, on the 8000 Hz signal.
  for (int mode = 1; mode <= lunt::fuzz::kModes; ++mode) {
    WriteRaw(dir / ("raw-mode-" + std::to_string(mode) + ".raw"),
             lunt::fuzz::OptionByte(mode, 0, 0), signal);
    ++written;
  }
  for (std::size_t c = 1; c < lunt::fuzz::kMinConfidences.size(); ++c) {
    WriteRaw(dir / ("raw-confidence-" + std::to_string(c) + ".raw"),
             lunt::fuzz::OptionByte(0, c, 0), signal);
    ++written;
  }
  std::printf("%d seeds in %s\n", written, dir.c_str());
  return 0;
}
