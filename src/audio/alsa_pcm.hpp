// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wave_out_device.hpp"

struct _snd_pcm;

namespace lunt {

struct PcmCloser {
  void operator()(_snd_pcm* pcm) const;
};
using PcmHandle = std::unique_ptr<_snd_pcm, PcmCloser>;

// Why a PCM did not open: the kind of problem, and the reason in plain words.
struct PcmFailure {
  DeviceProblem problem = DeviceProblem::kNone;
  std::string text;
};
// Opens the named ALSA playback PCM in non-blocking mode and sets it up for the format, with a
// buffer of kPcmBufferFrames (a few periods of kPcmPeriodFrames) so that it never runs far ahead
// of what is heard. On failure returns null and says why in `failure`. May block inside an audio
// server's plugin; callers that must not hang run it on a thread they can abandon.
PcmHandle OpenPlaybackPcm(const std::string& name, const WaveFormat& format, PcmFailure& failure);

// The same for capture: 16-bit mono at `rate`, a buffer of a few seconds so that a reader that
// is late for a moment loses nothing.
PcmHandle OpenCapturePcm(const std::string& name, std::uint32_t rate, PcmFailure& failure);

// An ALSA error code as a problem and in plain words ("no sound server", "device busy", ...),
// with ALSA's own text where there is no plainer one.
DeviceProblem ProblemOf(int err);
std::string PlainAlsaReason(int err);
std::string PlainReason(DeviceProblem problem);

inline constexpr std::uint32_t kPcmPeriodFrames = 1024;
inline constexpr std::uint32_t kPcmBufferFrames = 4 * kPcmPeriodFrames;
// A playback device wakes its writer once this much of its buffer is free (avail_min): two
// periods, 256 ms, so that each wake writes two of the player's chunks at once, while the other
// half of the buffer stays queued ahead of what is heard.
inline constexpr std::uint32_t kPcmWakeFrames = 2 * kPcmPeriodFrames;
inline constexpr std::uint32_t kCapturePeriodFrames = 800;  // 100 ms at 8000 Hz
inline constexpr std::uint32_t kCaptureBufferFrames = 32 * kCapturePeriodFrames;

}  // namespace lunt
