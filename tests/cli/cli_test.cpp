// SPDX-License-Identifier: MIT
// Runs lunt-tones as a user would and checks its output files, streams and exit status.
#include <fcntl.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "expected_signals.hpp"
#include "keys.hpp"
#include "render.hpp"
#include "shell_command.hpp"

namespace lunt {
namespace {

namespace fs = std::filesystem;

using test::Outcome;

// Puts the path of the program under test before the arguments and runs it with no redirection, so
// status, standard output and standard error come back in one Outcome. Tests that need a
// redirection build the word list themselves and call test::Run.
Outcome LuntTones(const std::vector<std::string>& args) {
  std::vector<std::string> words = {LUNT_TONES};
  words.insert(words.end(), args.begin(), args.end());
  return test::Run(words);
}

using test::ReadFile;

class LuntTonesCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same moment apart. Tests within one
    // process get the same path, so each relies on TearDown having removed what the one before it
    // wrote.
    dir = fs::temp_directory_path() / ("lunt-tones-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Each signal is checked twice: against RenderKey, which shows that the command adds nothing to
// the engine's bytes, and against samples built by the test helpers, which would catch an error in
// the engine itself.
TEST_F(LuntTonesCli, RawRenderIsWhatTheEngineHandsToTheDevice) {
  struct Case {
    const char* mode;
    const char* key;
    // The number the engine takes for the mode word: "lunt" and "4" both mean 4, and "dtiv" means
    // 1. The keys in the table likewise cover the code, caption, key and grid spellings.
    std::int32_t mode_number;
    test::Samples expected;
  };
  const std::vector<Case> cases = {
      {"lunt", "code:1", 4, test::TwoToneSignal(1071, 1241, 12000, 6000)},
      {"2", "ЛОК", 2, test::TwoToneSignal(1000, 0, 20000, 20000)},
      {"4", "key:5", 4, test::SteadySignal(1000, 3100, 20000)},
      {"dtiv", "grid:2-1", 1, test::TwoToneSignal(430, 316, 19200, 6400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.key);
    const fs::path out = dir / "signal.raw";
    // No --raw is given, yet the bytes must equal the bare samples, so a name ending in .raw has
    // to be enough to leave out the WAV header. Every case writes to the same path and so replaces
    // the previous signal.
    const Outcome r = LuntTones({"render", c.mode, c.key, "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    const auto bytes = ReadFile(out);
    EXPECT_EQ(bytes, RenderKey(c.mode_number, ParseKey(c.key, c.mode_number)));
    EXPECT_EQ(test::FromBytes(bytes), c.expected);
  }
  // Without -o the samples go to standard output, and nothing else does.
  const Outcome r = LuntTones({"render", "2", "ЛОК", "--raw"});
  ASSERT_EQ(r.status, 0);
  const auto samples = test::FromBytes(std::vector<std::uint8_t>(r.out.begin(), r.out.end()));
  // Fatal on a wrong length, because the checks below read the first four samples and the last
  // one.
  ASSERT_EQ(samples.size(), 20000u);
  // At 8000 samples a second a 1000 Hz tone has 8 samples per period, so these are the sine at 45,
  // 90, 135 and 180 degrees: 24575 x 0.7071 = 17377, the peak 24575, 17377 again, then 0. The
  // first sample is one step into the wave, not at zero.
  EXPECT_EQ(std::vector<int>(samples.begin(), samples.begin() + 4),
            (std::vector<int>{17377, 24575, 17377, 0}));
  // 20000 samples are 2500 whole periods of 8, so the signal ends exactly on a zero crossing.
  EXPECT_EQ(samples.back(), 0);
}

TEST_F(LuntTonesCli, WavFileCarriesTheFormatAndTheSamples) {
  const fs::path out = dir / "blk.wav";
  ASSERT_EQ(LuntTones({"render", "lunt", "БЛК", "-o", out.string()}).status, 0);
  // libsndfile wants the format field to be zero when a file is opened for reading, hence the
  // empty braces.
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.samplerate, 8000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Fatal, since the buffer below is sized for this count. With one channel, frames and the items
  // that sf_read_short counts are the same number.
  ASSERT_EQ(info.frames, 12000);
  test::Samples samples(12000);
  EXPECT_EQ(sf_read_short(f, samples.data(), 12000), 12000);
  sf_close(f);
  EXPECT_EQ(samples, test::SteadySignal(1343, 0, 12000));
  // The file must come out readable by others, as an ordinary new file does. One created with a
  // private mode such as 0600 and then renamed into place would fail here. The check presumes a
  // umask that leaves that bit, such as 022.
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::others_read, fs::perms::others_read);

  // Mode "4" and "-o -" must give the same bytes as "lunt" and a named file, so the sizes in the
  // header have to be right on standard output too.
  const Outcome piped = LuntTones({"render", "4", "БЛК", "-o", "-"});
  EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), ReadFile(out));
}

// The header as a strict reader takes it, field by field from the RIFF/WAVE definitions: the
// RIFF size, a 16-byte PCM format chunk whose byte rate is rate x block align and whose block
// align is channels x bytes per sample, and a data chunk holding exactly the samples.
TEST_F(LuntTonesCli, WavHeaderFieldsFollowTheirDefinitions) {
  const fs::path out = dir / "otb.wav";
  ASSERT_EQ(LuntTones({"render", "lunt", "ОТБ", "-o", out.string()}).status, 0);
  const std::vector<std::uint8_t> wav = ReadFile(out);
  // 44 bytes is the smallest layout: 12 for the RIFF header, 8 + 16 for the format chunk and 8 for
  // the data chunk's header. The fixed offsets read below depend on it.
  ASSERT_GE(wav.size(), 44u);
  // RIFF numbers are little-endian. Each byte is widened to unsigned 32 bits before its shift,
  // because a plain byte would be promoted to int and a shift by 24 could reach the sign bit.
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{wav[at]} | std::uint32_t{wav[at + 1]} << 8 |
           std::uint32_t{wav[at + 2]} << 16 | std::uint32_t{wav[at + 3]} << 24;
  };
  const auto u16 = [&](std::size_t at) {
    return std::uint32_t{wav[at]} | std::uint32_t{wav[at + 1]} << 8;
  };
  const auto tag = [&](std::size_t at) {
    return std::string(wav.begin() + at, wav.begin() + at + 4);
  };
  EXPECT_EQ(tag(0), "RIFF");
  // The RIFF size leaves out the tag and the size field themselves, 8 bytes together.
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(tag(8), "WAVE");
  std::map<std::string, std::pair<std::size_t, std::uint32_t>> chunks;  // where, how long
  // Walks the chunks instead of assuming their offsets, and goes on only while a whole 8-byte
  // chunk header is left. A 16-byte format chunk at 12 puts the next one at 12 + 8 + 16 = 36.
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    chunks[tag(at)] = {at + 8, u32(at + 4)};
    // Chunks start on even offsets, so an odd length is followed by one pad byte that the length
    // does not count.
    at += 8 + u32(at + 4) + (u32(at + 4) & 1);
  }
  // Must come before the lookups: operator[] on a missing name would insert an entry of zeros, and
  // the fields would then be read from the start of the file.
  ASSERT_TRUE(chunks.count("fmt ") && chunks.count("data"));
  const auto [fmt, fmt_size] = chunks["fmt "];
  EXPECT_EQ(fmt_size, 16u);
  const std::uint32_t format = u16(fmt), channels = u16(fmt + 2), rate = u32(fmt + 4),
                      byte_rate = u32(fmt + 8), block_align = u16(fmt + 12), bits = u16(fmt + 14);
  EXPECT_EQ(format, 1u);  // PCM
  EXPECT_EQ(channels, 1u);
  EXPECT_EQ(rate, 8000u);
  EXPECT_EQ(bits, 16u);
  EXPECT_EQ(block_align, channels * bits / 8);
  EXPECT_EQ(byte_rate, rate * block_align);
  const auto [data, data_size] = chunks["data"];
  EXPECT_EQ(data_size, 2u * 12000);
  // The samples run to the very end of the file, with no chunk after them, which also lets the
  // comparison with --raw below take everything from the data offset on.
  EXPECT_EQ(data + data_size, wav.size());
  const std::string raw = LuntTones({"render", "lunt", "ОТБ", "--raw"}).out;
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end()),
            std::vector<std::uint8_t>(wav.begin() + static_cast<long>(data), wav.end()));
}

// A WAV file is binary: never written to a terminal, whether it is standard output or named.
TEST_F(LuntTonesCli, WavIsNotWrittenToATerminal) {
  // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal. The other
  // end can be opened by name only after grantpt and unlockpt, and the master stays open until
  // every command has run, so that the terminal continues to exist.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  // Three ways to the same terminal: as standard output by default, as the file named by -o, and
  // as standard output asked for with "-".
  for (const auto& [args, redirect] : {std::pair<std::vector<std::string>, std::string>{
                                           {"render", "lunt", "code:1"}, ">" + terminal},
                                       {{"render", "lunt", "code:1", "-o", terminal}, ""},
                                       {{"render", "lunt", "code:1", "-o", "-"}, ">" + terminal}}) {
    std::vector<std::string> words = {LUNT_TONES};
    words.insert(words.end(), args.begin(), args.end());
    SCOPED_TRACE(test::CommandLine(words) + " " + redirect);
    const test::Outcome r = test::Run(words, redirect);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
  }
  ::close(master);
}

TEST_F(LuntTonesCli, ListsEveryKeyWithItsCaptionAndHint) {
  const Outcome r = LuntTones({"list"});
  ASSERT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "mode\tkey\tcaption\thint\tsends");
  int count = 0;
  bool saw_otb = false;
  while (std::getline(lines, line)) {
    ++count;
    // Four tabs make the five columns of the header, so an empty field must still keep its tab.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    saw_otb |= line.rfind("4\tkey:7\tОТБ\t1139 + 3100\t", 0) == 0;
  }
  // Key rows only, as the header line was read before the loop.
  EXPECT_EQ(count, 219);
  EXPECT_TRUE(saw_otb);
  const Outcome two = LuntTones({"list", "sip2"});
  EXPECT_NE(two.out.find("2\tcode:16\t17 - 16\t1581/1547\t"), std::string::npos);
  EXPECT_NE(two.out.find("2\tkey:1\tПередача\t2295/2227\t2227 Hz then 2295 Hz"), std::string::npos);
  // --help names the columns as the header does.
  const Outcome help = LuntTones({"--help"});
  EXPECT_NE(help.out.find("mode, key, caption, hint, sends"), std::string::npos) << help.out;
}

TEST_F(LuntTonesCli, BadInputSaysWhatIsWrongAndLeavesNoFile) {
  const fs::path existing = dir / "keep.wav";
  { std::ofstream(existing) << "precious"; }
  // Shared by most rows and looked for after each one, so a command that creates it is caught
  // under its own trace.
  const std::string fresh = (dir / "new.wav").string();
  const std::vector<std::vector<std::string>> rows = {
      {"render", "5", "code:1", "-o", fresh},
      {"render", "lunt", "code:27", "-o", fresh},
      {"render", "4", "code:0", "-o", fresh},
      {"render", "4", "code:abc", "-o", fresh},
      {"render", "1", "grid:3-3", "-o", fresh},
      {"render", "4", "Прием", "-o", fresh},
      {"render", "2", "circular:7", "-o", fresh},
      {"render", "3", "grid:1-2", "-o", fresh},
      {"render", "1", "code:1", "-o", fresh},
      {"render", "4", "bogus", "-o", fresh},
      {"render", "4", "code:1", "extra", "-o", fresh},
      {"render", "4", "code:1", "-o", (dir / "no-such-folder" / "x.wav").string()},
      {"render", "4", "code:1", "-o", dir.string()},
      {"render", "4", "code:27", "-o", existing.string()},
      {"play", "4", "code:27"},
      // check refuses before it sends or listens; its report is not begun.
      {"check", "4", "code:27", "--report", fresh},
      {"check", "lunt", "code:1", "--level", "-70", "--report", fresh},
      {"check", "lunt", "code:1", "--level", "0,5", "--report", fresh},
      {"check", "lunt", "code:1", "--level", "0,x"},
      {"check", "lunt", "code:1", "--detune", "11"},
      {"check", "lunt", "code:1", "--detune", "1", "--sweep-detune", "-1:1:0.5"},
      {"check", "lunt", "code:1", "--sweep-detune", "-1:1:0.5", "--level", "0,-20"},
      {"check", "lunt", "code:1", "--sweep-detune", "-1:1"},
      {"check", "lunt", "code:1", "--repeat", "-1"},
      {"check", "lunt", "code:1", "--gap", "-1"},
      {"check", "lunt", "code:1", "--report", (dir / "no-such-folder" / "r.html").string()},
      {"check", "lunt", "code:1", "--report", dir.string()},
      {"list", "9"},
      {"frobnicate"},
      {},
  };
  for (const auto& args : rows) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Outcome r = LuntTones(args);
    // Status 2 is for input refused before any work, while 1, as in the missing device test, is
    // for work that failed.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("lunt-tones: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(ReadFile(existing),
              (std::vector<std::uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  }
  // Nothing half-written or temporary is left in the folder either.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.wav"});
}

TEST_F(LuntTonesCli, PlayOnAMissingDeviceFailsWithOneLine) {
  const Outcome r = LuntTones({"play", "4", "code:1", "--device", "lunt_no_such_device"});
  // The arguments are well formed and only opening the device fails, hence 1 and not 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("cannot open audio device"), std::string::npos) << r.err;
}

// What the dynamic loader brought in for a command (LD_DEBUG=libs), one file name a line.
std::string LoadedLibraries(const std::vector<std::string>& args) {
  // The loader writes its trace to standard error. Programs that the command starts inherit the
  // variable, so their libraries are included.
  std::vector<std::string> words = {"env", "LD_DEBUG=libs", LUNT_TONES};
  words.insert(words.end(), args.begin(), args.end());
  const Outcome r = test::Run(words);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string loaded;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("calling init: ");
    // 14 is the length of "calling init: ", so what remains is the library's path.
    if (at != std::string::npos) loaded += line.substr(at + 14) + "\n";
  }
  return loaded;
}

// list and render compute only: the audio and sound-file libraries are not even loaded, while
// the commands that need them have them.
TEST_F(LuntTonesCli, ListAndRenderLoadNoAudioOrSoundFileLibrary) {
  // Written by the first command in the list and read by decode at the end, so the order matters.
  const std::string file = (dir / "f.wav").string();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"render", "lunt", "code:1", "-o", file},
        {"render", "all", "-d", (dir / "all").string()},
        {"list", "--json"},
        {"--version"}}) {
    const std::string loaded = LoadedLibraries(command);
    // Proves that there was a trace at all. An empty one would pass the checks for absent
    // libraries.
    ASSERT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
    for (const char* library : {"libasound", "libsndfile", "libfftw3f"}) {
      EXPECT_EQ(loaded.find(library), std::string::npos) << command[0] << " loads " << loaded;
    }
  }
  // The counterpart: the same three names do appear when they are needed, so their absence above
  // is not due to a misspelt name.
  const std::string decoding = LoadedLibraries({"decode", file});
  for (const char* library : {"libasound", "libsndfile", "libfftw3f"}) {
    EXPECT_NE(decoding.find(library), std::string::npos) << decoding;
  }
}

// Without its helper beside it, lunt-tones still lists and renders, and says what is missing
// for the other commands.
TEST_F(LuntTonesCli, MissingAudioHelperIsOneLineAndStatusOne) {
  const fs::path alone = dir / "bin" / "lunt-tones";
  fs::create_directories(alone.parent_path());
  // Only the program is copied, into a folder of its own, so that no helper lies beside it.
  fs::copy_file(LUNT_TONES, alone);
  EXPECT_EQ(
      test::Run({alone.string(), "render", "lunt", "code:1", "--raw", "-o", "/dev/null"}).status,
      0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"devices"}, {"play", "lunt", "code:1"}, {"decode", "x.wav"}}) {
    std::vector<std::string> words = {alone.string()};
    words.insert(words.end(), command.begin(), command.end());
    const Outcome r = test::Run(words);
    EXPECT_EQ(r.status, 1) << command[0];
    EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("lunt-tones: cannot start "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("lunt-tones-audio"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace lunt
