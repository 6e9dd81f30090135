// SPDX-License-Identifier: MIT
// What decode reads: headers bounded before they are trusted, every format the same from a pipe
// as from a file, damaged input refused at once in one line of ours, standard input closed,
// and a WAV stream decoded as it arrives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <bit>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "keys.hpp"
#include "render.hpp"
#include "shell_command.hpp"

namespace lunt {
namespace {

namespace fs = std::filesystem;

// Far above what decode needs for any input (8 MB), far below what a header could make it take
// (gigabytes).
constexpr long kBoundedMemoryKb = 200 * 1024;
// A decode of a few kilobytes ends at once; one that hangs is stopped by timeout(1) after this,
// and killed soon after if it does not heed the SIGTERM.
constexpr const char* kHangSeconds = "20";
constexpr const char* kKillSeconds = "5";
constexpr int kTimedOut = 124;  // timeout(1)'s status; 128 + 9 when it had to kill

class DecodeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(LUNT_TEST_SCRATCH) /
          ("input-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path dir;
};

void Put16(std::vector<std::uint8_t>& to, std::uint32_t v) {
  to.push_back(static_cast<std::uint8_t>(v & 0xFF));
  to.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& to, std::uint32_t v) {
  Put16(to, v & 0xFFFF);
  Put16(to, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& to, const char* tag) {
  for (int i = 0; i < 4; ++i) to.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A PCM WAV file as the format defines it: RIFF, "fmt " of 16 bytes, "data".
std::vector<std::uint8_t> PcmWav(std::uint32_t rate, std::uint16_t channels,
                                 const std::vector<std::uint8_t>& samples,
                                 std::uint32_t data_size) {
  constexpr std::uint16_t kBits = 16;
  std::vector<std::uint8_t> wav;
  PutTag(wav, "RIFF");
  Put32(wav, static_cast<std::uint32_t>(36 + samples.size()));
  PutTag(wav, "WAVE");
  PutTag(wav, "fmt ");
  Put32(wav, 16);
  Put16(wav, 1);
  Put16(wav, channels);
  Put32(wav, rate);
  Put32(wav, rate * channels * (kBits / 8));
  Put16(wav, static_cast<std::uint16_t>(channels * (kBits / 8)));
  Put16(wav, kBits);
  PutTag(wav, "data");
  Put32(wav, data_size);
  wav.insert(wav.end(), samples.begin(), samples.end());
  return wav;
}

std::vector<std::uint8_t> PcmWav(std::uint32_t rate, std::uint16_t channels,
                                 const std::vector<std::uint8_t>& samples) {
  return PcmWav(rate, channels, samples, static_cast<std::uint32_t>(samples.size()));
}

struct Decoded {
  int status = -1;
  std::string err;
  long peak_kb = 0;
};

// decode of the file, from its path or through a pipe, and the most memory it took.
Decoded DecodeMeasured(const fs::path& file, bool through_pipe, const fs::path& scratch) {
  const fs::path err = scratch / "decode.err";
  const pid_t child = ::fork();
  if (child == 0) {
    // Without AddressSanitizer's quarantine of freed memory, the figure is the program's own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(e, STDERR_FILENO);
    const int out = ::open("/dev/null", O_WRONLY);
    ::dup2(out, STDOUT_FILENO);
    if (through_pipe) {
      const std::string line = "cat " + test::ShellQuote(file) + " | exec " +
                               test::CommandLine({LUNT_TONES, "decode", "-"});
      ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    } else {
      ::execl(LUNT_TONES, LUNT_TONES, "decode", file.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  std::stringstream text;
  text << std::ifstream(err).rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str(), usage.ru_maxrss};
}

TEST_F(DecodeInput, HeadersBeyondAnyRecordingAreRefusedBeforeTheyAreTrusted) {
  const std::vector<std::uint8_t> second_of_silence(2 * 8000, 0);
  // libsndfile itself refuses more than 1024 channels in a file: in its words, as ours.
  constexpr const char* kOurs = "beyond any recording";
  const struct {
    std::uint32_t rate;
    std::uint16_t channels;
    bool refused;
    const char* says;
  } cases[] = {
      {2147483647, 1, true, kOurs}, {384001, 1, true, kOurs},           {384000, 1, false, ""},
      {8000, 65, true, kOurs},      {8000, 65535, true, "cannot read"}, {8000, 64, false, ""},
  };
  for (const auto& c : cases) {
    const fs::path file = Write("declared.wav", PcmWav(c.rate, c.channels, second_of_silence));
    for (const bool through_pipe : {false, true}) {
      SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels" +
                   (through_pipe ? ", through a pipe" : ", as a file"));
      const Decoded r = DecodeMeasured(file, through_pipe, dir);
      EXPECT_LT(r.peak_kb, kBoundedMemoryKb);
      if (c.refused) {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(test::Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

// The key's signal after 0.3 s of silence and with 0.5 s after it, in `info`'s format.
fs::path SignalFile(const fs::path& path, const SF_INFO& wanted) {
  const std::vector<std::uint8_t> pcm = RenderKey(4, Key{Key::Kind::kCode, 1});
  std::vector<short> mono(2400, 0);
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    mono.push_back(static_cast<short>(pcm[i] | (pcm[i + 1] << 8)));
  }
  mono.resize(mono.size() + 4000, 0);
  SF_INFO info = wanted;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return {};
  std::vector<short> frames;
  for (const short s : mono)
    frames.insert(frames.end(), static_cast<std::size_t>(info.channels), s);
  sf_writef_short(file, frames.data(), static_cast<sf_count_t>(mono.size()));
  sf_close(file);
  return path;
}

struct Format {
  const char* name;
  int format;
  int channels;
  bool lossless;  // the call is named exactly
};

const Format kFormats[] = {
    {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, true},
    {"float-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, true},
    {"pcm24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 1, true},
    {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, true},
    {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, true},
    {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, true},
    {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, true},
    {"w64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 1, true},
    {"aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, true},
    {"au.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, true},
    {"caf.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1, true},
    {"svx.8svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16, 1, true},
    {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, true},
    {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, false},
    {"mp3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, false},
};

test::Outcome DecodeWithin(const std::string& how, const fs::path& file,
                           const std::vector<std::string>& options = {}) {
  const std::string decode =
      test::CommandLine({"timeout", "-k", kKillSeconds, kHangSeconds, LUNT_TONES, "decode"});
  const std::string tail = options.empty() ? "" : " " + test::CommandLine(options);
  return test::RunShell(how == "pipe"
                            ? "cat " + test::ShellQuote(file) + " | " + decode + " -" + tail
                            : decode + " " + test::ShellQuote(file) + tail);
}

// Every line is a call as decode writes it: START (seconds, two decimals), MODE(S), KEY (a kind
// and a number), CAPTION.
bool OnlyCallLines(const std::string& out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream tabbed(line);
    for (std::string field; std::getline(tabbed, field, '\t');) fields.push_back(field);
    if (fields.size() != 4 || fields[3].empty()) return false;
    const std::size_t point = fields[0].find('.');
    if (point == std::string::npos || point == 0 || fields[0].size() != point + 3 ||
        fields[0].find_first_not_of("0123456789.") != std::string::npos) {
      return false;
    }
    if (fields[1].empty() || fields[2].find(':') == std::string::npos) return false;
  }
  return true;
}

TEST_F(DecodeInput, EveryFormatReadsTheSameFromAPipeAsFromAFile) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = f.channels;
    info.format = f.format;
    const fs::path file = SignalFile(dir / f.name, info);
    if (file.empty()) continue;  // this libsndfile does not write it
    const test::Outcome as_file = DecodeWithin("file", file);
    const test::Outcome piped = DecodeWithin("pipe", file);
    EXPECT_EQ(as_file.status, 0) << as_file.err;
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, as_file.out);
    EXPECT_TRUE(OnlyCallLines(as_file.out)) << as_file.out;
    if (f.lossless) {
      EXPECT_EQ(as_file.out, "0.30\tlunt\tcode:1\t3 - 8\n");
    }
  }
}

// A MIDI sample dump as the Sample Dump Standard defines it: a dump header (16-bit samples,
// 125 000 ns a sample, 2000 words) and then ten packets that do not start as packets do (F0 7E):
// libsndfile's reader prints a complaint per packet with printf, to standard output.
std::vector<std::uint8_t> SampleDumpOfDamagedPackets() {
  const auto seven_bit = [](std::vector<std::uint8_t>& to, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>((v >> (7 * i)) & 0x7F));
  };
  std::vector<std::uint8_t> dump = {0xF0, 0x7E, 0x00, 0x01};
  seven_bit(dump, 0, 2);  // sample number
  dump.push_back(16);     // bits a sample
  seven_bit(dump, 125000, 3);
  seven_bit(dump, 2000, 3);               // length
  seven_bit(dump, 0, 3);                  // loop start
  seven_bit(dump, 0, 3);                  // loop end
  dump.insert(dump.end(), {0x7F, 0xF7});  // no loop; end of the header
  constexpr std::size_t kPacketBytes = 127;
  dump.resize(dump.size() + 10 * kPacketBytes, 0);
  return dump;
}

TEST_F(DecodeInput, DamagedInputEndsAtOnceWithOneLineOfOurs) {
  // MPEG frame headers and then noise: what libmpg123 complains about on stderr.
  std::vector<std::uint8_t> mpeg_garbage;
  for (int i = 0; i < 50; ++i) mpeg_garbage.insert(mpeg_garbage.end(), {0xFF, 0xFB, 0x90, 0x00});
  std::uint32_t noise = 1;
  for (int i = 0; i < 400; ++i) {
    noise = noise * 1103515245U + 12345U;
    mpeg_garbage.push_back(static_cast<std::uint8_t>(noise >> 16));
  }
  std::vector<fs::path> damaged = {Write("mpeg-garbage.wav", mpeg_garbage),
                                   Write("damaged-packets.sds", SampleDumpOfDamagedPackets())};
  // Every format cut short, and with its header overwritten in the middle.
  for (const Format& f : kFormats) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = f.channels;
    info.format = f.format;
    const fs::path whole = SignalFile(dir / f.name, info);
    if (whole.empty()) continue;
    std::vector<std::uint8_t> bytes = test::ReadFile(whole);
    for (const std::size_t cut : {std::size_t{95}, bytes.size() / 2}) {
      damaged.push_back(Write(std::string("cut-") + std::to_string(cut) + "-" + f.name,
                              {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)}));
    }
    std::fill(bytes.begin() + 12, bytes.begin() + 40, 0xA5);
    damaged.push_back(Write(std::string("overwritten-") + f.name, bytes));
  }
  for (const fs::path& file : damaged) {
    for (const char* how : {"file", "pipe"}) {
      SCOPED_TRACE(file.filename().string() + " as a " + how);
      const test::Outcome r = DecodeWithin(how, file);
      EXPECT_TRUE(r.status != kTimedOut && r.status != 128 + SIGKILL) << "hung";
      EXPECT_TRUE(r.status == 0 || r.status == 2) << r.status << " " << r.err;
      EXPECT_TRUE(OnlyCallLines(r.out)) << r.out.substr(0, 200);
      if (r.status == 2) {
        EXPECT_EQ(test::Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("lunt-tones: cannot read ", 0), 0U) << r.err;
        EXPECT_EQ(r.err.find("does not exist"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

// A WAV of 32-bit float samples (format 3), as the format defines it.
std::vector<std::uint8_t> FloatWav(std::uint32_t rate, const std::vector<float>& samples) {
  std::vector<std::uint8_t> wav;
  const auto bytes = static_cast<std::uint32_t>(4 * samples.size());
  PutTag(wav, "RIFF");
  Put32(wav, 36 + bytes);
  PutTag(wav, "WAVE");
  PutTag(wav, "fmt ");
  Put32(wav, 16);
  Put16(wav, 3);
  Put16(wav, 1);
  Put32(wav, rate);
  Put32(wav, rate * 4);
  Put16(wav, 4);
  Put16(wav, 32);
  PutTag(wav, "data");
  Put32(wav, bytes);
  for (const float v : samples) Put32(wav, std::bit_cast<std::uint32_t>(v));
  return wav;
}

TEST_F(DecodeInput, ShortTruncatedAndExtremeInputsEndWithWhatTheyHold) {
  // The lunt code:1 call after 0.3 s of silence, and 0.5 s after it: 16-bit samples at 8000 Hz.
  std::vector<std::uint8_t> call(2 * 2400, 0);
  const std::vector<std::uint8_t> rendered = RenderKey(4, Key{Key::Kind::kCode, 1});
  call.insert(call.end(), rendered.begin(), rendered.end());
  call.resize(call.size() + 2 * 4000, 0);
  const std::string kCallLine = "0.30\tlunt\tcode:1\t3 - 8\n";
  // Too short to hold a call: one sample, and lengths around what a high rate is brought down
  // by and read in, at rates decoded as they are and decimated.
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> options;
    std::string out;
  };
  std::vector<Case> cases;
  for (const std::uint32_t rate : {8000U, 16001U, 48000U, 384000U}) {
    for (const std::size_t samples : {1, 2, 47, 48, 49, 331, 2641, 4095, 4096, 4097}) {
      cases.push_back({std::to_string(samples) + " samples at " + std::to_string(rate) + " Hz",
                       PcmWav(rate, 1, std::vector<std::uint8_t>(2 * samples, 0x40)),
                       {},
                       ""});
    }
  }
  // Declaring 2^31 - 1 frames and holding the call only: the call, then the end.
  cases.push_back({"2^31 frames declared", PcmWav(8000, 1, call, 0xFFFFFFFE), {}, kCallLine});
  // Float samples at the ends of their range: held at a bound, or taken as silence.
  constexpr float kMost = std::numeric_limits<float>::max();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  for (const auto& [name, value] :
       {std::pair{"largest floats", kMost}, std::pair{"infinities", kInfinity},
        std::pair{"smallest floats", std::numeric_limits<float>::denorm_min()}}) {
    std::vector<float> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? value : -value;
    cases.push_back({name, FloatWav(8000, samples), {}, ""});
  }
  // Raw input of an odd byte count: the last byte is half a sample.
  std::vector<std::uint8_t> odd = call;
  odd.push_back(0x7F);
  cases.push_back({"raw, one byte over", odd, {"--raw"}, kCallLine});
  cases.push_back({"raw, one byte", {0x7F}, {"--raw"}, ""});
  cases.push_back(
      {"raw, one sample at 384000 Hz", {0x00, 0x40}, {"--raw", "--rate", "384000"}, ""});
  for (const Case& c : cases) {
    const fs::path file = Write("input", c.bytes);
    for (const char* how : {"file", "pipe"}) {
      SCOPED_TRACE(c.name + " as a " + how);
      const test::Outcome r = DecodeWithin(how, file, c.options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, c.out);
    }
  }
}

TEST_F(DecodeInput, ClosedStandardInputIsAnError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-", "--raw"}, std::vector<std::string>{"-"}}) {
    std::vector<std::string> words = {LUNT_TONES, "decode"};
    words.insert(words.end(), args.begin(), args.end());
    const test::Outcome r = test::Run(words, "<&-");
    EXPECT_EQ(r.status, 2) << test::CommandLine(words);
    EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("standard input: it is closed"), std::string::npos) << r.err;
  }
}

TEST_F(DecodeInput, AWavStreamIsDecodedAsItArrives) {
  // A live source's WAV: the length unknown (all ones), each call followed by 0.5 s of silence
  // and then a pause; the call's line must come during the pause, not after it.
  const std::vector<std::uint8_t> call = RenderKey(3, Key{Key::Kind::kCode, 3});
  std::vector<std::uint8_t> samples(call.size() + 8000, 0);
  std::copy(call.begin(), call.end(), samples.begin());
  for (const std::uint32_t rate : {8000U, 48000U}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    // At 48 kHz each sample six times: the same signal, as a sound card records it.
    const std::size_t repeat = rate / 8000;
    std::vector<std::uint8_t> at_rate;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
      for (std::size_t r = 0; r < repeat; ++r) {
        at_rate.push_back(samples[i]);
        at_rate.push_back(samples[i + 1]);
      }
    }
    const fs::path head = Write("stream.wav", PcmWav(rate, 1, at_rate, 0xFFFFFFFF));
    const test::FirstLine first =
        test::FirstLineWhileInputIsHeldOpen(head, {LUNT_TONES, "decode", "-"}, 5);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.line, "0.00\tsip1\tcode:3\t2 - 20");
    // The pause is 5 s; a line held until more input comes arrives after it.
    EXPECT_LT(first.milliseconds, 4000) << "the line waited for more input";
  }
}

}  // namespace
}  // namespace lunt
