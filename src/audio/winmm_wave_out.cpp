// SPDX-License-Identifier: MIT
#include "winmm_wave_out.hpp"

#include <windows.h>
#include <mmsystem.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <thread>

#include "quoted.hpp"
#include "windows_text.hpp"

namespace lunt {
namespace {

// How often the wait for the play position looks again.
constexpr auto kPositionPoll = std::chrono::milliseconds(5);

std::string WaveOutText(MMRESULT code) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (waveOutGetErrorTextW(code, text, MAXERRORLENGTH) == MMSYSERR_NOERROR && text[0] != 0) {
    return Utf8(text);
  }
  return "error " + std::to_string(code);
}

DeviceProblem ProblemOf(MMRESULT code) {
  switch (code) {
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_NODRIVER:
      return DeviceProblem::kNotFound;
    case MMSYSERR_ALLOCATED:
      return DeviceProblem::kBusy;
    case WAVERR_BADFORMAT:
      return DeviceProblem::kFormat;
    default:
      return DeviceProblem::kOther;
  }
}

// "default": the wave mapper; digits: that device number; anything else: the device whose
// name it is.
std::optional<UINT> DeviceId(const std::string& name) {
  if (name == "default") return WAVE_MAPPER;
  UINT number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error == std::errc() && end == name.data() + name.size()) return number;
  const UINT count = waveOutGetNumDevs();
  for (UINT id = 0; id < count; ++id) {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR && Utf8(caps.szPname) == name) {
      return id;
    }
  }
  return std::nullopt;
}

}  // namespace

struct WinmmWaveOut::Handles {
  HWAVEOUT device = nullptr;
  HANDLE event = nullptr;
  std::map<WaveHeader*, std::unique_ptr<WAVEHDR>> headers;
};

WinmmWaveOut::WinmmWaveOut(std::string device_name) : device_name_(std::move(device_name)) {}

WinmmWaveOut::~WinmmWaveOut() {
  if (handles_) {
    Reset();
    Close();
  }
}

void WinmmWaveOut::Fail(DeviceProblem problem, const std::string& what, std::uint32_t code) {
  last_problem_ = problem;
  last_error_ = what + " audio device " + Quoted(device_name_) + ": " +
                (problem == DeviceProblem::kNotFound && code == MMSYSERR_BADDEVICEID
                     ? std::string("no such device, or no sound device at all")
                     : WaveOutText(code));
}

bool WinmmWaveOut::Open(const WaveFormat& format) {
  if (handles_) Close();
  last_error_.clear();
  last_problem_ = DeviceProblem::kNone;
  written_samples_ = 0;
  const std::optional<UINT> id = DeviceId(device_name_);
  if (!id) {
    last_problem_ = DeviceProblem::kNotFound;
    last_error_ = "cannot open audio device " + Quoted(device_name_) + ": device not found";
    return false;
  }
  auto handles = std::make_unique<Handles>();
  handles->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX wave{};
  wave.wFormatTag = format.wFormatTag;
  wave.nChannels = format.nChannels;
  wave.nSamplesPerSec = format.nSamplesPerSec;
  wave.nAvgBytesPerSec = format.nAvgBytesPerSec;
  wave.nBlockAlign = format.nBlockAlign;
  wave.wBitsPerSample = format.wBitsPerSample;
  wave.cbSize = format.cbSize;
  const MMRESULT r = waveOutOpen(&handles->device, *id, &wave,
                                 reinterpret_cast<DWORD_PTR>(handles->event), 0, CALLBACK_EVENT);
  if (r != MMSYSERR_NOERROR) {
    CloseHandle(handles->event);
    Fail(ProblemOf(r), "cannot open", r);
    return false;
  }
  handles_ = std::move(handles);
  return true;
}

void WinmmWaveOut::Prepare(WaveHeader& header) {
  if (!handles_) return;
  auto hdr = std::make_unique<WAVEHDR>();
  hdr->lpData = reinterpret_cast<LPSTR>(header.data.data());
  hdr->dwBufferLength = static_cast<DWORD>(header.data.size());
  if (waveOutPrepareHeader(handles_->device, hdr.get(), sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
    header.prepared = true;
    handles_->headers[&header] = std::move(hdr);
  }
}

bool WinmmWaveOut::Write(WaveHeader& header) {
  if (!handles_) return false;
  const auto found = handles_->headers.find(&header);
  if (found == handles_->headers.end()) return false;
  WAVEHDR& hdr = *found->second;
  hdr.dwBufferLength = header.dwBufferLength;
  hdr.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
  header.done = false;
  const MMRESULT r = waveOutWrite(handles_->device, &hdr, sizeof(WAVEHDR));
  if (r != MMSYSERR_NOERROR) {
    Fail(DeviceProblem::kStopped, "cannot play on", r);
    return false;
  }
  written_samples_ += header.dwBufferLength / 2;
  return true;
}

void WinmmWaveOut::TakeDoneFlags() {
  for (auto& [header, hdr] : handles_->headers) {
    if ((hdr->dwFlags & WHDR_DONE) != 0) header->done = true;
  }
}

bool WinmmWaveOut::WaitEvent(std::chrono::milliseconds timeout) {
  if (!handles_) return false;
  const DWORD r = WaitForSingleObject(handles_->event, static_cast<DWORD>(timeout.count()));
  TakeDoneFlags();
  if (r != WAIT_OBJECT_0) {
    last_problem_ = DeviceProblem::kStopped;
    last_error_ = "audio device " + Quoted(device_name_) + " stopped playing";
    return false;
  }
  return true;
}

// "Done" is not "heard": the device may still be playing the end of the last buffer.
void WinmmWaveOut::WaitUntilHeard() {
  const auto deadline = std::chrono::steady_clock::now() + kDrainBound;
  while (std::chrono::steady_clock::now() < deadline) {
    MMTIME position{};
    position.wType = TIME_SAMPLES;
    if (waveOutGetPosition(handles_->device, &position, sizeof position) != MMSYSERR_NOERROR ||
        position.wType != TIME_SAMPLES || position.u.sample >= written_samples_) {
      return;
    }
    std::this_thread::sleep_for(kPositionPoll);
  }
}

void WinmmWaveOut::Reset() {
  if (!handles_) return;
  TakeDoneFlags();
  bool all_done = true;
  for (const auto& [header, hdr] : handles_->headers) {
    if (!header->done && (hdr->dwFlags & WHDR_INQUEUE) != 0) all_done = false;
  }
  if (all_done) WaitUntilHeard();
  waveOutReset(handles_->device);
  for (auto& [header, hdr] : handles_->headers) header->done = true;
}

void WinmmWaveOut::Close() {
  if (!handles_) return;
  for (auto& [header, hdr] : handles_->headers) {
    waveOutUnprepareHeader(handles_->device, hdr.get(), sizeof(WAVEHDR));
    header->prepared = false;
  }
  waveOutClose(handles_->device);
  CloseHandle(handles_->event);
  handles_.reset();
}

}  // namespace lunt
