// SPDX-License-Identifier: MIT
// The seed corpus of the decode fuzz target: a short signal in every container and encoding
// libsndfile writes here, and the WAV variants a stream may bring. Usage: make_fuzz_seeds DIR
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render.hpp"

namespace {

namespace fs = std::filesystem;

struct Seed {
  const char* name;
  int format;
  int channels;
  int rate;
};

// Small: the fuzzer mutates best what is short.
constexpr std::size_t kSeedSamples = 2400;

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
};

std::vector<short> SignalSamples() {
  const std::vector<std::uint8_t> pcm = lunt::RenderKey(4, lunt::Key{lunt::Key::Kind::kCode, 1});
  std::vector<short> samples;
  for (std::size_t i = 0; i + 1 < pcm.size() && samples.size() < kSeedSamples; i += 2) {
    samples.push_back(static_cast<short>(pcm[i] | (pcm[i + 1] << 8)));
  }
  return samples;
}

bool Write(const fs::path& path, const Seed& seed, const std::vector<short>& mono) {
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
  return true;
}

// A WAV as a live stream writes it: a data size of "unknown", a chunk before the samples.
void WriteStreamWav(const fs::path& path, const std::vector<short>& mono) {
  std::ofstream out(path, std::ios::binary);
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
  const std::vector<short> mono = SignalSamples();
  int written = 0;
  for (const Seed& seed : kSeeds) written += Write(dir / seed.name, seed, mono);
  WriteStreamWav(dir / "stream.wav", mono);
  std::printf("%d seeds in %s\n", written + 1, dir.c_str());
  return 0;
}
