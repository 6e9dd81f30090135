// SPDX-License-Identifier: MIT
// The real sound path when the sound server misbehaves: a private PulseAudio server of each
// test's own is paused (SIGSTOP), killed and started again while lunt-tones and the player use
// it through ALSA. Every request must end within its bound, say why, and leave the next request
// to play whole once the server is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "alsa_wave_out.hpp"
#include "audio_server_test.hpp"
#include "shell_command.hpp"
#include "sound.hpp"
#include "spawned_command.hpp"
#include "transmitter.hpp"

namespace lunt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

using test::kBeforeOpenBound;
using test::kGoneServerBound;
using test::kMidPlayBound;

std::vector<std::uint8_t> Rendered(const std::string& mode, const std::string& key) {
  const test::Outcome r = test::Run({LUNT_TONES, "render", mode, key, "--raw"});
  EXPECT_EQ(r.status, 0) << r.err;
  return {r.out.begin(), r.out.end()};
}

class SoundFaults : public test::AudioServerTest {
 protected:
  // Plays the key with lunt-tones and checks that the server received exactly its signal.
  void PlaysWhole(const std::string& mode, const std::string& key) {
    const auto signal = Rendered(mode, key);
    const test::CapturedAudio capture = server.Capture();
    const auto mark = capture.Mark();
    const test::Outcome r = test::Run({LUNT_TONES, "play", mode, key});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto captured = capture.Since(mark, signal.size() + 8000, 5s);
    EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "");
  }

  // Starts a long signal, does `fault` to the server a second into it, and returns the outcome
  // with the time from the fault to the end of the command.
  test::Outcome LongPlayWith(void (test::PrivateAudioServer::*fault)(), Seconds& after_fault) {
    auto play = std::async(std::launch::async, [] {
      return test::Run({LUNT_TONES, "play", "dtiv", "circular:11"});
    });
    std::this_thread::sleep_for(1s);
    const auto fault_at = Clock::now();
    (server.*fault)();
    test::Outcome r = play.get();
    after_fault = Clock::now() - fault_at;
    return r;
  }

  static void ExpectOneLineFailure(const test::Outcome& r, const std::string& says) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("lunt-tones: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  }
};

TEST_F(SoundFaults, ServerPausedMidPlayFailsTheCommandWithinTheBound) {
  Seconds after_pause{};
  const test::Outcome r = LongPlayWith(&test::PrivateAudioServer::Pause, after_pause);
  ExpectOneLineFailure(r, "does not answer");
  EXPECT_LT(after_pause, kMidPlayBound);
  server.Resume();
  PlaysWhole("lunt", "code:1");
}

TEST_F(SoundFaults, ServerPausedBeforeThePlayFailsTheOpenWithinTheBound) {
  server.Pause();
  const test::Outcome r = test::Run({LUNT_TONES, "play", "lunt", "code:1"});
  ExpectOneLineFailure(r, "cannot open audio device");
  EXPECT_LT(r.took, kBeforeOpenBound);
  server.Resume();
  PlaysWhole("sip1", "ЛОК");
}

TEST_F(SoundFaults, ServerKilledMidPlayFailsAtOnceAndARestartedServerPlays) {
  Seconds after_kill{};
  const test::Outcome r = LongPlayWith(&test::PrivateAudioServer::Kill, after_kill);
  ExpectOneLineFailure(r, "audio device stopped");
  EXPECT_LT(after_kill, kGoneServerBound);
  const test::Outcome none = test::Run({LUNT_TONES, "play", "lunt", "code:1"});
  ExpectOneLineFailure(none, "cannot open audio device");
  ASSERT_TRUE(server.Start());
  PlaysWhole("lunt", "ОТБ");
}

// A suspended sink takes the stream and plays none of it: the play fails within the bound and
// says so, and once the sink runs again the next play is heard whole. The bound counts from the
// moment the stream stalls; the command's own start and end before and after it (process,
// device open, play-out) are measured under the machine's present load by a play that succeeds
// (under the sanitizers at a load of 100 on 15 cores the whole command took 3.08 s).
TEST_F(SoundFaults, SuspendedSinkFailsThePlayWithinTheBoundAndPlaysOnceResumed) {
  constexpr double kBytesPerSecond = 8000 * 2;
  const Seconds signal_length{static_cast<double>(Rendered("lunt", "code:1").size()) /
                              kBytesPerSecond};
  const test::Outcome played = test::Run({LUNT_TONES, "play", "lunt", "code:1"});
  ASSERT_EQ(played.status, 0) << played.err;
  const Seconds own_time = std::max(Seconds{0}, played.took - signal_length);
  ASSERT_TRUE(server.SuspendSink(true));
  const test::Outcome r = test::Run({LUNT_TONES, "play", "lunt", "code:1"});
  ExpectOneLineFailure(r, "stopped");
  EXPECT_LT(r.took, kMidPlayBound + own_time)
      << "a play that succeeds takes " << own_time.count() << " s besides its signal";
  ASSERT_TRUE(server.SuspendSink(false));
  PlaysWhole("lunt", "code:1");
}

// A device that refuses the samples it is given (here ALSA's tee onto a full disk: the copy
// cannot be written) fails the play with the library's reason, not after playing on in silence.
TEST_F(SoundFaults, DeviceRefusingWritesFailsThePlayWithItsReason) {
  const test::Outcome r =
      test::Run({LUNT_TONES, "play", "lunt", "code:1", "--device", "tee:default,'/dev/full',raw"});
  ExpectOneLineFailure(r, "Input/output error");
  EXPECT_LT(r.took, kMidPlayBound);
  PlaysWhole("lunt", "code:1");
}

// Waits until sound (not silence) has arrived in the capture after `mark`.
bool WaitForSound(const test::CapturedAudio& capture, std::uintmax_t mark, Seconds patience) {
  const auto deadline = Clock::now() + patience;
  do {
    const auto captured = capture.Since(mark, 0, 0ms);
    if (test::EndOfSilence(captured, 0) + 1 < captured.size()) return true;
    std::this_thread::sleep_for(5ms);
  } while (Clock::now() < deadline);
  return false;
}

// Ctrl-C and SIGTERM end a play within 0.2 s whatever it waits for: the gap between signals, a
// server that stopped answering in the middle of a signal, before the last chunk has been
// played out, or before it has opened the device. The stop in a gap of a running server is the
// reference, measured here under the machine's present load: the command's own wakeup and exit. A
// stop that waited for the paused server instead would take at least a call's bound (half a second)
// more than that.
TEST_F(SoundFaults, InterruptEndsAPlayAtOnceInEveryPhaseEvenOnAPausedServer) {
  constexpr Seconds kStopAllowance{0.3};
  const struct {
    const char* what;
    std::vector<std::string> args;
    Seconds after_sound;  // when to pause (or, for a gap, to signal) once the sound is heard
    bool pause;
    bool paused_from_start = false;  // then after_sound counts from the start of the command
  } phases[] = {
      // sip2 key:1 is 0.2 s: after 0.5 s its play is over, the 5 s gap has begun.
      {"in a gap, server running", {"sip2", "key:1", "--repeat", "2", "--gap", "5"}, 0.5s, false},
      {"mid-signal, server paused", {"dtiv", "circular:11"}, 0.5s, true},
      // lunt code:1 is 1.5 s: after 1.3 s all of it is with the device (the player waits for
      // the last chunk), and 0.2 s of it is still to be heard.
      {"at the end of the signal, server paused", {"lunt", "code:1"}, 1.3s, true},
      // The open waits up to 2 s for a server that does not answer.
      {"opening the device, server paused", {"lunt", "code:1"}, 0.7s, true, true},
  };
  constexpr Seconds kPausedBeforeSignal{0.3};
  // A loaded machine may let the short signal end before the test has paused the server: such
  // a try shows nothing and is made again.
  constexpr int kTries = 5;
  struct Stopped {
    test::Outcome outcome;
    Seconds to_end;
  };
  const auto stop_in = [&](const auto& phase, int signal) -> std::optional<Stopped> {
    const test::CapturedAudio capture = server.Capture();
    const auto mark = capture.Mark();
    std::vector<std::string> words = {LUNT_TONES, "play"};
    words.insert(words.end(), phase.args.begin(), phase.args.end());
    if (phase.paused_from_start) server.Pause();
    test::SpawnedCommand play(words);
    EXPECT_TRUE(play.Started());
    if (!phase.paused_from_start) {
      EXPECT_TRUE(WaitForSound(capture, mark, 10s)) << play.ErrorSoFar();
    }
    std::this_thread::sleep_for(phase.after_sound);
    if (phase.pause && !phase.paused_from_start) {
      server.Pause();
      std::this_thread::sleep_for(kPausedBeforeSignal);
    }
    if (!play.Running()) {
      server.Resume();
      return std::nullopt;
    }
    const auto sent = Clock::now();
    play.Signal(signal);
    const test::Outcome r = play.Wait();
    const Seconds to_end = Clock::now() - sent;
    server.Resume();
    return Stopped{r, to_end};
  };
  // A burst of load may slow one stop past the allowance (0.48 s against 0.47 under the
  // sanitizers at a load of 100 on 15 cores); a stop that waits for the server is slow every
  // time, so a slow one is timed again and the quickest counts.
  constexpr int kTimings = 3;
  const auto stopped_in = [&](const auto& phase, int signal) {
    std::optional<Stopped> stopped;
    for (int t = 0; t < kTries && !stopped; ++t) stopped = stop_in(phase, signal);
    return stopped;
  };
  Seconds reference{0};
  for (const auto& phase : phases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(phase.what) + (signal == SIGINT ? ", SIGINT" : ", SIGTERM"));
      std::optional<Stopped> stopped = stopped_in(phase, signal);
      ASSERT_TRUE(stopped.has_value()) << "the command ended before the signal in every try";
      EXPECT_EQ(stopped->outcome.status, 128 + signal) << stopped->outcome.err;
      EXPECT_EQ(stopped->outcome.err, "");
      if (phase.pause) {
        Seconds quickest = stopped->to_end;
        for (int n = 1; n < kTimings && quickest >= reference + kStopAllowance; ++n) {
          if (const std::optional<Stopped> again = stopped_in(phase, signal)) {
            EXPECT_EQ(again->outcome.status, 128 + signal) << again->outcome.err;
            quickest = std::min(quickest, again->to_end);
          }
        }
        EXPECT_LT(quickest, reference + kStopAllowance)
            << "the reference took " << reference.count();
      } else {
        reference = std::max(reference, stopped->to_end);
      }
    }
  }
  // The server, woken up, plays what it still held of the stopped signals; then a play is whole.
  std::this_thread::sleep_for(1s);
  PlaysWhole("lunt", "code:1");
}

// One device through a pause, behind the same transmitter the window uses: the signal that was
// playing fails within the bound, so does a key pressed during the pause, and afterwards the
// same device plays whole again: nothing of the stuck calls leaks into the next request.
TEST_F(SoundFaults, TransmitterOnAPausedServerFailsWithinTheBoundAndRecovers) {
  AlsaWaveOut device;
  Transmitter tx(device);
  tx.SetMode(ModeDtiv);
  auto pause = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(1s);
    server.Pause();
    return Clock::now();
  });
  EXPECT_EQ(tx.FreeButton6Click(), SendResult::kDeviceFailed);
  const Seconds after_pause = Clock::now() - pause.get();
  EXPECT_LT(after_pause, kMidPlayBound);
  EXPECT_FALSE(tx.Playing());
  EXPECT_FALSE(tx.Player().IsOpen());
  EXPECT_NE(device.LastError().find("does not answer"), std::string::npos) << device.LastError();

  tx.SetMode(ModeLunt);
  const auto pressed = Clock::now();
  EXPECT_EQ(tx.ButtonLUNTClick(1), SendResult::kOpenFailed);
  EXPECT_LT(Seconds(Clock::now() - pressed), kBeforeOpenBound);

  server.Resume();
  // Woken up, the server first plays out what it already held of the interrupted signal (its
  // own buffer, well under a second), then takes the abandoned stream's drop.
  std::this_thread::sleep_for(1s);
  const test::CapturedAudio capture = server.Capture();
  const auto mark = capture.Mark();
  EXPECT_EQ(tx.FreeButton12Click(7), SendResult::kPlayed) << device.LastError();  // "ОТБ"
  EXPECT_EQ(device.LastError(), "");
  const auto signal = tx.State().SampleStream.Bytes();
  const auto captured = capture.Since(mark, signal.size() + 8000, 5s);
  EXPECT_EQ(test::CheckSignalInSilence(captured, signal), "");
}

// A caller that waits for the device without a message pump (the player then makes its whole
// bound one wait) learns of a failure as soon as the device knows of it, not when its wait runs
// out. The reference is the moment the device knows, read by a second thread that polls it
// meanwhile. The caller drives the device as the player does, a chunk written and then a wait (the
// first wait takes the open's signal, so that two chunks are at the device), with a wait longer
// than the player's bound, so that a wait that ran out shows as seconds.
TEST_F(SoundFaults, FailureDuringAWaitWithoutAPumpReachesTheCallerAtOnce) {
  // A waiting thread is woken well within this on a loaded machine; a wait that runs out instead
  // takes kWait, ten times as long.
  constexpr Seconds kReachBound{0.5};
  constexpr auto kWait = 5s;
  constexpr auto kPollEvery = 1ms;
  // The server is killed this far into the signal, well after the device has begun to play.
  constexpr auto kKillAfter = 1s;
  const struct {
    const char* what;
    const char* device;
    bool kill_server;
  } failures[] = {
      // ALSA's tee onto a full disk: the copy of the samples cannot be written.
      {"the device refuses a write", "tee:default,'/dev/full',raw", false},
      {"the server is killed mid-signal", "default", true},
  };
  const auto signal = Rendered("dtiv", "circular:11");
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    AlsaWaveOut device(failure.device);
    WavePlayer player(device);  // for its format and chunk size
    player.InitWaveFormat();
    ASSERT_TRUE(device.Open(player.Format())) << device.LastError();

    std::optional<Clock::time_point> known_at;
    std::thread poller([&, give_up = Clock::now() + 2 * kWait] {
      for (; Clock::now() < give_up; std::this_thread::sleep_for(kPollEvery)) {
        if (device.LastProblem() != DeviceProblem::kNone) {
          known_at = Clock::now();
          return;
        }
      }
    });
    std::future<void> kill;
    if (failure.kill_server) {
      kill = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(kKillAfter);
        server.Kill();
      });
    }
    std::array<WaveHeader, 4> headers;
    std::array<std::vector<std::uint8_t>, headers.size()> buffers;
    const std::size_t chunk = player.WaveBufferSize();
    std::optional<Clock::time_point> reached_at;
    for (std::size_t offset = 0, i = 0; offset < signal.size() && !reached_at;
         offset += chunk, i = (i + 1) % headers.size()) {
      const auto bytes = std::min(chunk, signal.size() - offset);
      buffers[i].assign(signal.begin() + offset, signal.begin() + offset + bytes);
      headers[i].data = buffers[i];
      headers[i].dwBufferLength = static_cast<std::uint32_t>(bytes);
      device.Prepare(headers[i]);
      if (!device.Write(headers[i]) || !device.WaitEvent(kWait)) reached_at = Clock::now();
    }
    if (kill.valid()) kill.get();
    poller.join();
    ASSERT_TRUE(reached_at.has_value()) << "the whole signal played";
    ASSERT_TRUE(known_at.has_value())
        << "the caller was told of a failure the device does not know";
    EXPECT_LT(Seconds(*reached_at - *known_at), kReachBound);
    EXPECT_EQ(device.LastProblem(), DeviceProblem::kStopped) << device.LastError();
    EXPECT_NE(device.LastError().find("audio device stopped"), std::string::npos)
        << device.LastError();
    device.Close();
  }
}

}  // namespace
}  // namespace lunt
