// SPDX-License-Identifier: MIT
#include "alsa_pcm.hpp"

#include <alsa/asoundlib.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>

#include "quoted.hpp"

namespace lunt {
namespace {

// alsa-lib reports its own errors on stderr; the device reports them through its results.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// PulseAudio's client library takes PULSE_LATENCY_MSEC from the environment as the length of
// every stream's buffer in the server, in place of the buffer the PCM is set up with. ALSA's
// PulseAudio plugin counts the frames played on the PCM's buffer, so with any other length its
// count goes wrong: the PCM reports no room while the server has played everything (a signal
// stops for seconds, or for good), or more room than there is. The count cannot be mended from
// outside: brought down to the server's delay by a rewind (which in this plugin moves only the
// count), every signal plays whole with the override, but then a server that plays nothing (a
// suspended sink, a paused server, whose delay runs down all the same) looks like one that plays
// without asking for more, since the plugin's count is the only sign that the server plays, and
// such a failure would show only at the end of the signal. The PCM's buffer is the latency this
// program plays with, so the override is dropped before any thread can read the environment: at
// start-up, in every program with this device code.
const bool kServerBufferFollowsThePcm = [] {
  ::unsetenv("PULSE_LATENCY_MSEC");
  return true;
}();

void SilenceAlsaOnce() {
  static const bool silenced = [] {
    snd_lib_error_set_handler(&QuietAlsaErrors);
    return true;
  }();
  (void)silenced;
}

// The type of the PCM as ALSA's configuration defines it ("pulse", "hw", ...), or empty.
std::string PcmType(const std::string& name) {
  if (snd_config_update() < 0) return {};
  snd_config_t* conf = nullptr;
  if (snd_config_search_definition(snd_config, "pcm", name.c_str(), &conf) < 0) return {};
  std::string type;
  snd_config_t* node = nullptr;
  const char* text = nullptr;
  if (snd_config_search(conf, "type", &node) >= 0 && snd_config_get_string(node, &text) >= 0) {
    type = text;
  }
  snd_config_delete(conf);
  return type;
}

bool AnySoundCard() {
  int card = -1;
  return snd_card_next(&card) >= 0 && card >= 0;
}

PcmFailure OpenFailure(const std::string& name, int err) {
  // At the open, before any format is asked for, an invalid argument is the name itself.
  if (err == -EINVAL) return {DeviceProblem::kBadName, PlainReason(DeviceProblem::kBadName)};
  if (err == -ENOENT) {
    // The sound server's plugin reports a server that is not running as a missing device, and
    // without a server "default" falls back to the first sound card.
    if (PcmType(name) == "pulse") return {DeviceProblem::kNoServer, "no sound server"};
    if (name == "default" && !AnySoundCard()) {
      return {DeviceProblem::kNoServer, "no sound server running and no sound card"};
    }
  }
  return {ProblemOf(err), PlainAlsaReason(err)};
}

// The sound server's plugin reports a stream it could not connect, above all one to a sink or
// source the server does not have (PULSE_SINK, PULSE_SOURCE, the device's setting), as an
// input/output error.
PcmFailure SetupFailure(const std::string& name, int err) {
  if (err == -EIO && PcmType(name) == "pulse") {
    return {DeviceProblem::kNotFound, "the sound server has no such sink or source"};
  }
  return {ProblemOf(err), PlainAlsaReason(err)};
}

}  // namespace

void PcmCloser::operator()(_snd_pcm* pcm) const {
  snd_pcm_close(pcm);
}

DeviceProblem ProblemOf(int err) {
  switch (-err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return DeviceProblem::kNotFound;
    case EBUSY:
      return DeviceProblem::kBusy;
    case ECONNREFUSED:
    case EHOSTDOWN:
    case ENOTCONN:
    case ECONNRESET:
      return DeviceProblem::kNoServer;
    case EPIPE:
    case ESTRPIPE:
    case EBADFD:
      return DeviceProblem::kStopped;
    case EINVAL:
      return DeviceProblem::kFormat;
    default:
      return DeviceProblem::kOther;
  }
}

std::string PlainReason(DeviceProblem problem) {
  switch (problem) {
    case DeviceProblem::kNone:
      return {};
    case DeviceProblem::kNoServer:
      return "no sound server";
    case DeviceProblem::kNoAnswer:
      return "the sound server does not answer";
    case DeviceProblem::kBusy:
      return "device busy";
    case DeviceProblem::kNotFound:
      return "device not found";
    case DeviceProblem::kBadName:
      return "malformed device name, or no such card";
    case DeviceProblem::kStopped:
      return "device stopped";
    case DeviceProblem::kFormat:
      return "device does not take 16-bit mono at 8000 Hz";
    case DeviceProblem::kOther:
      break;
  }
  return "device failed";
}

std::string PlainAlsaReason(int err) {
  const DeviceProblem problem = ProblemOf(err);
  return problem == DeviceProblem::kOther ? std::string(snd_strerror(err)) : PlainReason(problem);
}

namespace {

// Opens the PCM in non-blocking mode for interleaved 16-bit samples with the period and buffer
// sizes asked for (or the nearest the device has).
PcmHandle OpenPcm(const std::string& name, snd_pcm_stream_t stream, std::uint32_t channels,
                  std::uint32_t rate, snd_pcm_uframes_t period, snd_pcm_uframes_t buffer,
                  PcmFailure& failure) {
  SilenceAlsaOnce();
  const std::string device = "audio device " + Quoted(name);
  const std::string format = "16-bit " + std::string(channels == 1 ? "mono" : "PCM") + " at " +
                             std::to_string(rate) + " Hz";
  snd_pcm_t* raw = nullptr;
  int err = snd_pcm_open(&raw, name.c_str(), stream, SND_PCM_NONBLOCK);
  if (err < 0) {
    failure = OpenFailure(name, err);
    failure.text = "cannot open " + device + ": " + failure.text;
    return nullptr;
  }
  PcmHandle pcm(raw);

  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  if ((err = snd_pcm_hw_params_any(pcm.get(), hw)) < 0 ||
      (err = snd_pcm_hw_params_set_access(pcm.get(), hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (err = snd_pcm_hw_params_set_format(pcm.get(), hw, SND_PCM_FORMAT_S16_LE)) < 0 ||
      (err = snd_pcm_hw_params_set_channels(pcm.get(), hw, channels)) < 0 ||
      (err = snd_pcm_hw_params_set_rate(pcm.get(), hw, rate, 0)) < 0 ||
      (err = snd_pcm_hw_params_set_period_size_near(pcm.get(), hw, &period, nullptr)) < 0 ||
      (err = snd_pcm_hw_params_set_buffer_size_near(pcm.get(), hw, &buffer)) < 0 ||
      ((err = snd_pcm_hw_params(pcm.get(), hw)) < 0 && err == -EINVAL)) {
    failure = {DeviceProblem::kFormat,
               device + " does not take " + format + " (" + snd_strerror(err) + ")"};
    return nullptr;
  }
  // Installing the agreed parameters also starts the stream, which is where a device fails
  // that took the format but cannot deliver: not a matter of the format.
  if (err < 0) {
    failure = SetupFailure(name, err);
    failure.text = "cannot set up " + device + ": " + failure.text;
    return nullptr;
  }
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);  // as the device agreed to it
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  const bool playback = stream == SND_PCM_STREAM_PLAYBACK;
  if ((err = snd_pcm_sw_params_current(pcm.get(), sw)) < 0 ||
      (playback && (err = snd_pcm_sw_params_set_start_threshold(pcm.get(), sw, 1)) < 0) ||
      (playback &&
       (err = snd_pcm_sw_params_set_avail_min(
            pcm.get(), sw, std::min<snd_pcm_uframes_t>(kPcmWakeFrames, buffer / 2))) < 0) ||
      (err = snd_pcm_sw_params(pcm.get(), sw)) < 0 || (err = snd_pcm_prepare(pcm.get())) < 0) {
    failure = {ProblemOf(err), "cannot set up " + device + ": " + PlainAlsaReason(err)};
    return nullptr;
  }
  return pcm;
}

}  // namespace

PcmHandle OpenPlaybackPcm(const std::string& name, const WaveFormat& format, PcmFailure& failure) {
  if (format.wFormatTag != kWaveFormatPcm || format.wBitsPerSample != 16 || format.nChannels == 0) {
    failure = {DeviceProblem::kFormat, "only 16-bit PCM can be played"};
    return nullptr;
  }
  return OpenPcm(name, SND_PCM_STREAM_PLAYBACK, format.nChannels, format.nSamplesPerSec,
                 kPcmPeriodFrames, kPcmBufferFrames, failure);
}

PcmHandle OpenCapturePcm(const std::string& name, std::uint32_t rate, PcmFailure& failure) {
  return OpenPcm(name, SND_PCM_STREAM_CAPTURE, 1, rate, kCapturePeriodFrames, kCaptureBufferFrames,
                 failure);
}

}  // namespace lunt
