// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "wave_out_device.hpp"

namespace lunt {

// The wave output device on an ALSA PCM (the user's default output unless told otherwise).
//
// Every ALSA call runs on a device thread of its own, which owns the PCM: it feeds the queued
// buffers to ALSA and marks each one done, and signals the event, once ALSA reports its last
// frame as played, not merely accepted. The caller's thread never calls ALSA: it hands requests
// to the device thread and waits for the answer within a bound. A sound server that stops
// answering (paused, hung) can leave an ALSA call blocked for good; when the bound runs out the
// request fails, the device thread is abandoned with its PCM (it closes it and ends whenever the
// call returns, touching nothing of the caller's), and the next Open starts afresh.
class AlsaWaveOut : public WaveOutDevice {
 public:
  // Opening includes connecting to a sound server, which on a loaded machine takes longer than a
  // call on an open device; a server that has not answered after this is not going to.
  static constexpr std::chrono::milliseconds kOpenBound{2000};
  // A reset or close waits for the device thread to finish its current ALSA call and do this one.
  // A working server answers a drop or a close within milliseconds; half a second allows for a
  // loaded machine and keeps a failed request (a timed-out wait for the player, then this) short
  // of three seconds.
  static constexpr std::chrono::milliseconds kCallBound{500};
  // A sound server just started takes about a second before it plays a new stream's first
  // frames (a fresh null sink took 1.2 s): for this long after a stream starts, a caller waiting
  // for a buffer waits on (PlayOutLeft).
  static constexpr std::chrono::milliseconds kStartBound{2000};
  // A stop asked for by the user waits this long at most for the device thread to close the PCM
  // (a working server answers within milliseconds), so that the stop is over within 0.2 s even
  // while the server does not answer; the thread is then left to close it by itself.
  static constexpr std::chrono::milliseconds kStopBound{50};
  // The end of a signal is heard once the sound server has played out its own buffer, which it
  // acknowledges only then: PulseAudio's sinks hold up to 2 s (a null sink renders that far ahead,
  // an ALSA sink's timer-scheduled buffer is that long), and a null sink at 44.1 kHz took 1.8 s.
  // Half a second more for a loaded machine. A caller waiting meanwhile waits until then.
  static constexpr std::chrono::milliseconds kPlayOutBound{2500};

  explicit AlsaWaveOut(std::string pcm_name = "default");
  ~AlsaWaveOut() override;
  AlsaWaveOut(const AlsaWaveOut&) = delete;
  AlsaWaveOut& operator=(const AlsaWaveOut&) = delete;

  bool Open(const WaveFormat& format) override;
  // A stop asked for while the open waits for the sound server lets the device thread go at once
  // (it closes whatever it opens by itself).
  bool OpenUnless(const WaveFormat& format, const std::function<bool()>& stop_requested) override;
  void Prepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  // Returns false at once, without waiting, once the device has failed.
  bool WaitEvent(std::chrono::milliseconds timeout) override;
  // While the server plays out the end of the signal, or has not yet begun to play a stream just
  // started: what is left of kPlayOutBound or kStartBound.
  std::chrono::milliseconds PlayOutLeft() const override;
  // During a play-out, which no ALSA call interrupts, the device thread is let go at once.
  void Reset() override;
  // Closes the PCM, or, when the device thread does not manage that within kStopBound or is
  // inside a play-out, lets it close the PCM by itself.
  void StopAtOnce() override;
  void Close() override;

  // The ALSA PCM the next Open opens.
  void SetDeviceName(std::string name) { pcm_name_ = std::move(name); }
  std::string DeviceName() const override { return pcm_name_; }
  // Why the last open failed or playback stopped, in plain words; empty when nothing failed.
  std::string LastError() const override;
  DeviceProblem LastProblem() const override;

  struct Session;

 private:
  // Gives up on a device thread that did not answer in time: the request fails with `why`.
  void Abandon(const std::string& why);
  // Leaves the device thread to end by itself, with whatever has failed so far.
  void LetGo();
  // Asks the device thread to close the PCM and waits for it up to `bound`, or, when
  // `not_through_play_out`, until it is found inside a play-out. True when it has closed it.
  bool AskToClose(std::chrono::milliseconds bound, bool not_through_play_out);
  void EndSession();

  std::string pcm_name_;
  std::shared_ptr<Session> session_;
  std::thread thread_;
  std::string last_error_;
  DeviceProblem last_problem_ = DeviceProblem::kNone;
};

}  // namespace lunt
