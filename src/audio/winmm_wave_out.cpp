// SPDX-License-Identifier: MIT
#include "winmm_wave_out.hpp"

// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "quoted.hpp"
#include "windows_text.hpp"
#include "winmm_names.hpp"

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

std::string PlainReason(MMRESULT code) {
  // With no sound server and no card, the wave mapper has no device to map to.
  if (code == MMSYSERR_BADDEVICEID || code == MMSYSERR_NODRIVER) {
    return "no such device, or no sound device at all";
  }
  return WaveOutText(code);
}

// Set once a device thread has been given up on: the driver may stay stuck behind that sound
// server even after the thread itself has come back.
std::atomic<bool> any_abandoned{false};

// The device's flags, as its driver thread last wrote them.
DWORD FlagsOf(WAVEHDR& hdr) {
  return static_cast<DWORD>(InterlockedOr(reinterpret_cast<volatile LONG*>(&hdr.dwFlags), 0));
}

}  // namespace

// What the device thread owns: the waveOut handle, the event and the buffers the device plays
// from. The caller only reads the buffers' flags and waits on the event.
struct WinmmWaveOut::Session {
  struct Buffer {
    WAVEHDR hdr{};
    std::vector<std::uint8_t> data;
  };

  std::mutex mutex;
  std::condition_variable to_thread;
  std::condition_variable to_caller;
  std::deque<std::function<void(Session&)>> calls;
  std::uint64_t asked = 0;
  std::uint64_t answered = 0;
  bool quit = false;

  HWAVEOUT device = nullptr;
  HANDLE event = nullptr;
  std::map<const WaveHeader*, std::unique_ptr<Buffer>> buffers;
  std::uint64_t written_samples = 0;

  Session() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Session() { CloseHandle(event); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      to_thread.wait(lock, [this] { return quit || !calls.empty(); });
      if (calls.empty()) break;
      auto call = std::move(calls.front());
      calls.pop_front();
      lock.unlock();
      call(*this);
      lock.lock();
      ++answered;
      to_caller.notify_all();
    }
    lock.unlock();
    // A device still open here was given up on: close it on this thread, whenever it can be.
    if (device != nullptr) {
      waveOutReset(device);
      for (auto& [header, buffer] : buffers) {
        waveOutUnprepareHeader(device, &buffer->hdr, sizeof(WAVEHDR));
      }
      waveOutClose(device);
    }
  }
};

bool WinmmWaveOut::AnyAbandoned() {
  return any_abandoned;
}

WinmmWaveOut::WinmmWaveOut(std::string device_name) : device_name_(std::move(device_name)) {}

WinmmWaveOut::~WinmmWaveOut() {
  if (session_) {
    Reset();
    Close();
  }
}

template <typename Call>
bool WinmmWaveOut::OnDeviceThread(Call call, std::chrono::milliseconds bound) {
  if (!session_) return false;
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  s.calls.emplace_back(std::move(call));
  const std::uint64_t ticket = ++s.asked;
  s.to_thread.notify_all();
  return s.to_caller.wait_for(lock, bound, [&] { return s.answered >= ticket; });
}

void WinmmWaveOut::Abandon(const std::string& doing) {
  last_problem_ = DeviceProblem::kNoAnswer;
  last_error_ =
      "audio device " + Quoted(device_name_) + ": the sound server does not answer (" + doing + ")";
  {
    const std::scoped_lock lock(session_->mutex);
    session_->quit = true;
    any_abandoned = true;
    session_->to_thread.notify_all();
  }
  session_.reset();  // the thread keeps the session until its call returns
}

void WinmmWaveOut::EndSession() {
  if (!session_) return;
  {
    const std::scoped_lock lock(session_->mutex);
    session_->quit = true;
    session_->to_thread.notify_all();
  }
  session_.reset();
}

bool WinmmWaveOut::Open(const WaveFormat& format) {
  if (session_) Close();
  last_error_.clear();
  last_problem_ = DeviceProblem::kNone;
  session_ = std::make_shared<Session>();
  std::thread([s = session_] { s->Serve(); }).detach();
  // What the call finds lives as long as the call, even when the caller gives up on it.
  struct Outcome {
    MMRESULT result = MMSYSERR_ERROR;
    bool found = true;
  };
  const auto outcome = std::make_shared<Outcome>();
  const std::string name = device_name_;
  const bool answered = OnDeviceThread(
      [outcome, name, format](Session& s) {
        const std::optional<UINT> id = WaveOutId(name);
        if (!id) {
          outcome->found = false;
          return;
        }
        WAVEFORMATEX wave{};
        wave.wFormatTag = format.wFormatTag;
        wave.nChannels = format.nChannels;
        wave.nSamplesPerSec = format.nSamplesPerSec;
        wave.nAvgBytesPerSec = format.nAvgBytesPerSec;
        wave.nBlockAlign = format.nBlockAlign;
        wave.wBitsPerSample = format.wBitsPerSample;
        wave.cbSize = format.cbSize;
        outcome->result = waveOutOpen(&s.device, *id, &wave, reinterpret_cast<DWORD_PTR>(s.event),
                                      0, CALLBACK_EVENT);
        if (outcome->result != MMSYSERR_NOERROR) s.device = nullptr;
      },
      kOpenBound);
  if (!answered) {
    Abandon("opening");
    return false;
  }
  if (!outcome->found || outcome->result != MMSYSERR_NOERROR) {
    last_problem_ = outcome->found ? ProblemOf(outcome->result) : DeviceProblem::kNotFound;
    last_error_ = "cannot open audio device " + Quoted(device_name_) + ": " +
                  (outcome->found ? PlainReason(outcome->result) : std::string("device not found"));
    EndSession();
    return false;
  }
  return true;
}

void WinmmWaveOut::Prepare(WaveHeader& header) {
  const std::size_t size = header.data.size();
  const auto prepared = std::make_shared<bool>(false);
  const WaveHeader* key = &header;
  if (!OnDeviceThread(
          [key, size, prepared](Session& s) {
            auto buffer = std::make_unique<Session::Buffer>();
            buffer->data.assign(size, 0);
            buffer->hdr.lpData = reinterpret_cast<LPSTR>(buffer->data.data());
            buffer->hdr.dwBufferLength = static_cast<DWORD>(size);
            if (waveOutPrepareHeader(s.device, &buffer->hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
              s.buffers[key] = std::move(buffer);
              *prepared = true;
            }
          },
          kCallBound)) {
    if (session_) Abandon("preparing a buffer");
    return;
  }
  header.prepared = *prepared;
}

bool WinmmWaveOut::Write(WaveHeader& header) {
  if (!session_) return false;
  const auto found = session_->buffers.find(&header);
  if (found == session_->buffers.end()) return false;
  Session::Buffer& buffer = *found->second;
  const std::size_t length = std::min<std::size_t>(header.dwBufferLength, buffer.data.size());
  // The device plays from its own copy, which stays valid if the device is ever abandoned.
  std::copy_n(header.data.begin(), length, buffer.data.begin());
  header.done = false;
  const auto result = std::make_shared<MMRESULT>(MMSYSERR_ERROR);
  Session::Buffer* const target = &buffer;
  if (!OnDeviceThread(
          [target, length, result](Session& s) {
            target->hdr.dwBufferLength = static_cast<DWORD>(length);
            target->hdr.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            *result = waveOutWrite(s.device, &target->hdr, sizeof(WAVEHDR));
            if (*result == MMSYSERR_NOERROR) s.written_samples += length / 2;
          },
          kCallBound)) {
    if (session_) Abandon("writing");
    return false;
  }
  if (*result != MMSYSERR_NOERROR) {
    last_problem_ = DeviceProblem::kStopped;
    last_error_ = "audio device " + Quoted(device_name_) + " stopped: " + WaveOutText(*result);
    return false;
  }
  return true;
}

void WinmmWaveOut::TakeDoneFlags() {
  if (!session_) return;
  for (auto& [header, buffer] : session_->buffers) {
    if ((FlagsOf(buffer->hdr) & WHDR_DONE) != 0) const_cast<WaveHeader*>(header)->done = true;
  }
}

bool WinmmWaveOut::WaitEvent(std::chrono::milliseconds timeout) {
  if (!session_) return false;
  const DWORD r = WaitForSingleObject(session_->event, static_cast<DWORD>(timeout.count()));
  TakeDoneFlags();
  return r == WAIT_OBJECT_0;
}

void WinmmWaveOut::StoppedSignalling() {
  last_problem_ = DeviceProblem::kStopped;
  last_error_ = "audio device " + Quoted(device_name_) + " stopped playing";
}

void WinmmWaveOut::Reset() {
  if (!session_) return;
  TakeDoneFlags();
  bool queued = false;
  for (auto& [header, buffer] : session_->buffers) {
    if ((FlagsOf(buffer->hdr) & WHDR_INQUEUE) != 0 && !header->done) queued = true;
  }
  // "Done" is not "heard": with nothing queued, the device may still be playing the end of the
  // last buffer; wait for its position to reach what was written before stopping it.
  const bool drain = !queued;
  const bool answered = OnDeviceThread(
      [drain](Session& s) {
        const auto deadline = std::chrono::steady_clock::now() + kDrainBound;
        while (drain && std::chrono::steady_clock::now() < deadline) {
          MMTIME position{};
          position.wType = TIME_SAMPLES;
          if (waveOutGetPosition(s.device, &position, sizeof position) != MMSYSERR_NOERROR ||
              position.wType != TIME_SAMPLES || position.u.sample >= s.written_samples) {
            break;
          }
          std::this_thread::sleep_for(kPositionPoll);
        }
        waveOutReset(s.device);
        s.written_samples = 0;
      },
      (drain ? kDrainBound : std::chrono::milliseconds(0)) + kCallBound);
  if (!answered) {
    if (session_) Abandon("stopping");
    return;
  }
  for (auto& [header, buffer] : session_->buffers) const_cast<WaveHeader*>(header)->done = true;
}

void WinmmWaveOut::Close() {
  if (!session_) return;
  const bool answered = OnDeviceThread(
      [](Session& s) {
        for (auto& [header, buffer] : s.buffers) {
          waveOutUnprepareHeader(s.device, &buffer->hdr, sizeof(WAVEHDR));
        }
        s.buffers.clear();
        waveOutClose(s.device);
        s.device = nullptr;
      },
      kCallBound);
  if (!answered) {
    if (session_) Abandon("closing");
    return;
  }
  EndSession();
}

}  // namespace lunt
