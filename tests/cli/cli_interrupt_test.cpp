// SPDX-License-Identifier: MIT
// Every command stopped by SIGINT or SIGTERM: soon, with 128 + the signal's number, with what
// decode had found, and leaving no file that is not complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "interrupted_command.hpp"
#include "keys.hpp"
#include "render.hpp"
#include "rendered_samples.hpp"
#include "shell_command.hpp"
#include "wav_writer.hpp"

namespace lunt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The promise is 0.2 s; a loaded machine adds to any wakeup. A command that does not look for
// the signal never stops by itself (it is killed after test::kGivenUp).
constexpr auto kStopBound = 1s;
// After the command has its handler: long enough for it to be inside its wait when the signal
// comes (the signal must stop it wherever it is).
constexpr auto kSettled = 200ms;
// How often a stop slower than the bound is timed (see EveryCommandStopsSoonWithTheSignalsStatus).
constexpr int kTimings = 3;

class Interrupt : public ::testing::Test {
 public:
  // A pipe whose writer (held here) stays silent: a reader of it waits.
  struct SilentPipe {
    int ends[2] = {-1, -1};
    SilentPipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~SilentPipe() {
      ::close(ends[0]);
      ::close(ends[1]);
    }
    int Reader() const { return ends[0]; }
    void Send(const std::vector<std::uint8_t>& bytes) const {
      EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
  };

 protected:
  void SetUp() override {
    dir = fs::path(LUNT_TEST_SCRATCH) /
          ("interrupt-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
};

// How long the machine takes, now, to stop the program where stopping costs nothing (waiting on
// a pipe that stays silent): the signal's delivery, the wakeup and the exit, which a loaded
// machine (or a sanitizer's checks at exit) stretch for every command alike.
std::chrono::duration<double> QuickestStop(int signal, const fs::path& scratch) {
  const Interrupt::SilentPipe silent;
  const test::Interrupted r = test::InterruptWhileRunning(
      {LUNT_TONES, "decode", "--raw"}, silent.Reader(), kSettled, signal, scratch);
  EXPECT_TRUE(r.ended) << "decode waiting on a silent pipe did not stop";
  return r.to_end;
}

std::string SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

TEST_F(Interrupt, EveryCommandStopsSoonWithTheSignalsStatus) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing here: the command's open returns, and its reads wait.
  const int fifo_writer = ::open(fifo.c_str(), O_RDWR);
  const int zeros = ::open("/dev/zero", O_RDONLY);
  const SilentPipe silent;
  const struct {
    const char* what;
    std::vector<std::string> words;
    int input;
    bool output_unread;
  } cases[] = {
      {"decode of endless raw samples", {"decode", "-", "--raw"}, zeros, false},
      {"decode of raw samples that do not come", {"decode", "--raw"}, silent.Reader(), false},
      {"decode of a sound file that does not come", {"decode", "-"}, silent.Reader(), false},
      {"decode of a FIFO", {"decode", fifo.string()}, test::kNullInput, false},
      {"decode of an endless device", {"decode", "--raw", "/dev/zero"}, test::kNullInput, false},
      {"list into a full pipe", {"list", "--json"}, test::kNullInput, true},
      {"play, endlessly",
       {"play", "lunt", "code:1", "--device", "null", "--repeat", "0"},
       test::kNullInput,
       false},
  };
  for (const auto& c : cases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(c.what) + ", " + SignalName(signal));
      std::vector<std::string> words = {LUNT_TONES};
      words.insert(words.end(), c.words.begin(), c.words.end());
      // Beyond what the machine takes to stop a command that waits on nothing: a burst of load
      // can hold up one stop (1.82 s against 1.32 under ASan at a load of 75), while a command
      // that does not look for the signal is slow every time, so a slow stop is timed again and
      // the quickest counts.
      std::chrono::duration<double> quickest_beyond{test::kGivenUp};
      for (int n = 0; n < kTimings && quickest_beyond >= kStopBound; ++n) {
        const std::chrono::duration<double> machine = QuickestStop(signal, dir);
        const test::Interrupted r =
            test::InterruptWhileRunning(words, c.input, kSettled, signal, dir, c.output_unread);
        ASSERT_TRUE(r.ended) << "still running " << test::kGivenUp.count() << " s after the signal";
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        EXPECT_EQ(r.err, "");
        quickest_beyond = std::min(quickest_beyond, r.to_end - machine);
      }
      EXPECT_LT(quickest_beyond, kStopBound);
    }
  }
  ::close(fifo_writer);
  ::close(zeros);
}

TEST_F(Interrupt, DecodeWritesTheCallsItHasFound) {
  // A call with no silence after it: only the end of the input tells that it is over.
  const std::vector<std::uint8_t> call = RenderKey(3, Key{Key::Kind::kCode, 3});
  constexpr std::size_t kLeadBytes = 2 * 4000;  // 0.5 s of silence first
  std::vector<std::uint8_t> raw(kLeadBytes + call.size(), 0);
  std::copy(call.begin(), call.end(), raw.begin() + kLeadBytes);
  std::vector<std::uint8_t> wav = WavImage(raw);
  // A WAV as a live source writes it: the length not known.
  std::fill(wav.begin() + 40, wav.begin() + 44, 0xFF);
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::uint8_t> sent;
  } cases[] = {
      {"raw", {"decode", "--raw"}, raw},
      {"WAV", {"decode", "-"}, wav},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SilentPipe input;
    input.Send(c.sent);
    std::vector<std::string> words = {LUNT_TONES};
    words.insert(words.end(), c.words.begin(), c.words.end());
    // The signal comes once decode has taken in all that was sent.
    const auto all_taken = [&input] {
      int unread = 0;
      return ::ioctl(input.Reader(), FIONREAD, &unread) == 0 && unread == 0;
    };
    const test::Interrupted r =
        test::InterruptWhileRunning(words, input.Reader(), kSettled, SIGINT, dir, false, all_taken);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(r.out, "0.50\tsip1\tcode:3\t2 - 20\n");
  }
}

// Every file under `folder`, and whether each holds what its key sends, byte for byte.
struct FolderContent {
  std::vector<fs::path> stray;  // anything that is not a complete signal file
  std::size_t complete = 0;
};

FolderContent ContentOf(const fs::path& folder) {
  std::map<fs::path, std::vector<std::uint8_t>> expected;
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    for (const KeyListing& k : KeysOfMode(mode)) {
      std::string name = k.name;
      std::replace(name.begin(), name.end(), ':', '_');
      expected[folder / ModeName(mode) / (name + ".wav")] = WavImage(RenderKey(mode, k.key));
    }
  }
  FolderContent content;
  if (!fs::exists(folder)) return content;  // stopped before it made the folder: nothing left
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_directory()) continue;
    const auto it = expected.find(e.path());
    if (it != expected.end() && test::ReadFile(e.path()) == it->second) {
      ++content.complete;
    } else {
      content.stray.push_back(e.path());
    }
  }
  return content;
}

// Interrupts `render all` at `count` moments spread over the time an uninterrupted one takes.
template <typename Check>
void InterruptRenderAll(const fs::path& dir, int count, const std::vector<int>& signals,
                        bool into_filled_folder, Check check) {
  const fs::path reference = dir / "reference";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(test::Run({LUNT_TONES, "render", "all", "-d", reference.string()}).status, 0);
  const auto whole = std::chrono::steady_clock::now() - started;
  for (int i = 0; i < count; ++i) {
    const int signal = signals[static_cast<std::size_t>(i) % signals.size()];
    const fs::path out = dir / ("run-" + std::to_string(i));
    if (into_filled_folder) fs::copy(reference, out, fs::copy_options::recursive);
    const auto at = whole * (i + 1) / (count + 1);
    // A killed command has no stop of its own to time.
    const std::chrono::duration<double> machine =
        signal == SIGKILL ? std::chrono::duration<double>{} : QuickestStop(signal, dir);
    const test::Interrupted r = test::InterruptWhileRunning(
        {LUNT_TONES, "render", "all", "-d", out.string()}, test::kNullInput, at, signal, dir);
    SCOPED_TRACE("signal " + std::to_string(signal) + " after " +
                 std::to_string(std::chrono::duration<double>(at).count()) + " s");
    ASSERT_TRUE(r.ended);
    check(r, ContentOf(out), signal, machine);
  }
}

TEST_F(Interrupt, RenderLeavesOnlyCompleteFiles) {
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "over the files of an earlier run" : "into a new folder");
    InterruptRenderAll(dir / (filled ? "filled" : "new"), 10, {SIGINT, SIGTERM}, filled,
                       [&](const test::Interrupted& r, const FolderContent& c, int signal,
                           std::chrono::duration<double> machine) {
                         // It may have finished before the signal came.
                         if (r.status != 0) {
                           EXPECT_EQ(r.status, 128 + signal) << r.err;
                         }
                         EXPECT_LT(r.to_end, kStopBound + machine)
                             << "the quickest stop took " << machine.count();
                         EXPECT_EQ(c.stray, std::vector<fs::path>{});
                         if (filled) {
                           EXPECT_EQ(c.complete, 219U);
                         }
                       });
  }
}

TEST_F(Interrupt, EvenAKilledRenderLeavesNoNameWhereFilesCanBeMadeNameless) {
  const int nameless = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (nameless < 0) GTEST_SKIP() << "this file system makes no file without a name";
  ::close(nameless);
  InterruptRenderAll(
      dir, 10, {SIGKILL}, false,
      [&](const test::Interrupted&, const FolderContent& c, int, std::chrono::duration<double>) {
        EXPECT_EQ(c.stray, std::vector<fs::path>{});
      });
}

TEST_F(Interrupt, SingleRenderIntoAFileIsWholeOrAbsent) {
  // render -o of the longest signal, interrupted as it starts, many times: never a part of it.
  const fs::path file = dir / "circular.wav";
  const std::vector<std::uint8_t> whole = WavImage(RenderKey(1, Key{Key::Kind::kCircular, 11}));
  for (int i = 0; i < 20; ++i) {
    const test::Interrupted r = test::InterruptWhileRunning(
        {LUNT_TONES, "render", "dtiv", "circular:11", "-o", file.string()}, test::kNullInput,
        std::chrono::milliseconds(i), i % 2 == 0 ? SIGINT : SIGTERM, dir);
    ASSERT_TRUE(r.ended);
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("interrupted.", 0) == 0) continue;
      EXPECT_EQ(e.path(), file);
      EXPECT_EQ(test::ReadFile(e.path()), whole);
    }
    fs::remove(file);
  }
}

TEST_F(Interrupt, WithoutProcFilesAreStillPutInPlace) {
  // A nameless file is named through /proc; where it is not mounted (a bare chroot), files are
  // written under a temporary name instead, new ones and replacements alike.
  if (::geteuid() != 0 || test::RunShell("unshare -m true").status != 0) {
    GTEST_SKIP() << "needs root and unshare for a private mount";
  }
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' own runtime needs /proc";
#endif
  const fs::path file = dir / "code.wav";
  const fs::path all = dir / "all";
  const std::string render = test::CommandLine({LUNT_TONES, "render", "lunt", "code:1", "-o"}) +
                             " " + test::ShellQuote(file.string());
  const std::string script = "umount -l /proc && " + render + " && " + render + " && " +
                             test::CommandLine({LUNT_TONES, "render", "all", "-d", all.string()});
  const test::Outcome r =
      test::RunShell("unshare -m --propagation private sh -c " + test::ShellQuote(script));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ReadFile(file), WavImage(RenderKey(4, Key{Key::Kind::kCode, 1})));
  const FolderContent content = ContentOf(all);
  EXPECT_EQ(content.stray, std::vector<fs::path>{});
  EXPECT_EQ(content.complete, 219U);
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_TRUE(e.path() == file || e.path() == all) << e.path();
  }
}

}  // namespace
}  // namespace lunt
