// SPDX-License-Identifier: MIT
#include "winmm_wave_out.hpp"

// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "quoted.hpp"
#include "winmm_given_up.hpp"
#include "winmm_names.hpp"
#include "winmm_results.hpp"

namespace lunt {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How often the wait for the end of the silence after a signal looks at the play position.
constexpr milliseconds kPositionPoll{5};

// Sorts the result of a failed open for LastProblem. A bad device number and a missing driver
// count alike as kNotFound, matching the two codes OpenFailureText puts into plain words; a code
// not listed becomes kOther.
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

}  // namespace

// What the device thread owns: the waveOut handle, the event and the buffers the device plays
// from. The caller only reads the buffers' flags and waits on the event.
struct WinmmWaveOut::Session {
  // The driver keeps pointers to hdr and to the bytes from prepare to unprepare, so neither may
  // move or be resized in between. That is why a Buffer is held by unique_ptr and its data is
  // sized before the header is prepared.
  struct Buffer {
    WAVEHDR hdr{};
    std::vector<std::uint8_t> data;
  };

  // Guards calls, asked, answered and quit. The other fields have no lock: a request and its
  // answer hand them from one thread to the other, so the caller looks at them only while no call
  // of its own is pending.
  std::mutex mutex;
  std::condition_variable to_thread;
  std::condition_variable to_caller;
  std::deque<std::function<void(Session&)>> calls;
  std::uint64_t asked = 0;
  std::uint64_t answered = 0;
  bool quit = false;

  // Not null means open, and Serve relies on that to decide whether there is a device left to
  // close.
  HWAVEOUT device = nullptr;
  HANDLE event = nullptr;
  std::map<const WaveHeader*, std::unique_ptr<Buffer>> buffers;
  // The silence played after the end of what was written (WinmmWaveOut::kTailSilence).
  std::unique_ptr<Buffer> tail;
  bool tail_queued = false;
  std::uint64_t written_samples = 0;

  Session() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Session() { CloseHandle(event); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Called on the device thread once it is open.
  void PrepareTail(const WaveFormat& format) {
    // A block of at least 1 keeps the division below from dividing by zero. Rounding down to whole
    // blocks avoids a torn frame: at 44100 bytes a second and 4-byte blocks, 250 ms is 11025
    // bytes, cut to 2756 blocks or 11024 bytes.
    const std::size_t block = std::max<std::size_t>(format.nBlockAlign, 1);
    const std::size_t bytes = std::size_t{format.nAvgBytesPerSec} *
                              WinmmWaveOut::kTailSilence.count() / 1000 / block * block;
    auto buffer = std::make_unique<Buffer>();
    // 8-bit PCM is unsigned, so its silence is the midpoint 0x80 and not 0.
    buffer->data.assign(bytes, format.wBitsPerSample == 8 ? 0x80 : 0);
    buffer->hdr.lpData = reinterpret_cast<LPSTR>(buffer->data.data());
    buffer->hdr.dwBufferLength = static_cast<DWORD>(bytes);
    // If this fails, tail stays null and the end is judged by the play position alone.
    if (waveOutPrepareHeader(device, &buffer->hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
      tail = std::move(buffer);
    }
  }

  // Called on the device thread.
  void UnprepareAll() {
    // The headers must be unprepared while the device is still open and before their memory goes,
    // so this comes ahead of waveOutClose.
    for (auto& [header, buffer] : buffers) {
      waveOutUnprepareHeader(device, &buffer->hdr, sizeof(WAVEHDR));
    }
    buffers.clear();
    if (tail) waveOutUnprepareHeader(device, &tail->hdr, sizeof(WAVEHDR));
    tail.reset();
  }

  // Called on the device thread: whether the play position has reached the end of what was
  // written (or cannot be read, which no wait would mend).
  bool PositionAtEnd() {
    MMTIME position{};
    position.wType = TIME_SAMPLES;
    // The driver may answer in another unit than the one asked for; the type is checked because
    // u.sample would then mean something else.
    return waveOutGetPosition(device, &position, sizeof position) != MMSYSERR_NOERROR ||
           position.wType != TIME_SAMPLES || position.u.sample >= written_samples;
  }

  // The device thread's loop: takes one call at a time, in the order queued, and counts it as
  // answered once it has returned.
  void Serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      to_thread.wait(lock, [this] { return quit || !calls.empty(); });
      // quit ends the loop only when the queue is empty, so calls queued before it still run.
      if (calls.empty()) break;
      auto call = std::move(calls.front());
      calls.pop_front();
      // The call runs unlocked. wait_for must take the mutex again before it can return, so a hung
      // call holding it would defeat the caller's bound, and Abandon could not set quit.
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
      UnprepareAll();
      waveOutClose(device);
    }
  }
};

WinmmWaveOut::WinmmWaveOut(std::string device_name) : device_name_(std::move(device_name)) {}

// Reset comes first because a header still queued cannot be unprepared. If the reset gets no
// answer, session_ is already gone and Close returns at once.
WinmmWaveOut::~WinmmWaveOut() {
  if (session_) {
    Reset();
    Close();
  }
}

// Calls are answered in order, so answered reaching this call's ticket means that this very call
// has finished. After a timeout the call may still run later, so it must capture copies or
// shared_ptrs, and no reference to the caller's data.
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

// Needs a session. The detached thread cleans up by itself: when the stuck call returns, Serve
// finds quit set, closes a device still open and drops the last hold on the session.
void WinmmWaveOut::Abandon(const std::string& doing) {
  last_problem_ = DeviceProblem::kNoAnswer;
  last_error_ =
      "audio device " + Quoted(device_name_) + ": the sound server does not answer (" + doing + ")";
  {
    // The block ends the lock before session_ is let go, as the mutex lives inside the session.
    const std::scoped_lock lock(session_->mutex);
    session_->quit = true;
    NoteWinmmThreadGivenUp();
    session_->to_thread.notify_all();
  }
  session_.reset();  // the thread keeps the session until its call returns
  thread_.detach();
}

// To be called only when no call is pending, since the join has no bound.
void WinmmWaveOut::EndSession() {
  if (!session_) return;
  {
    const std::scoped_lock lock(session_->mutex);
    session_->quit = true;
    session_->to_thread.notify_all();
  }
  session_.reset();
  // It has answered every call and only returns now: joined, as an ended capture thread is
  // (CaptureHandoff::Stop).
  if (thread_.joinable()) thread_.join();
}

bool WinmmWaveOut::Open(const WaveFormat& format) {
  if (session_) Close();
  last_error_.clear();
  last_problem_ = DeviceProblem::kNone;
  session_ = std::make_shared<Session>();
  // Assigning to a thread that is still joinable would terminate the program. Close has joined or
  // detached the earlier one by now.
  thread_ = std::thread([s = session_] { s->Serve(); });
  // What the call finds lives as long as the call, even when the caller gives up on it.
  struct Outcome {
    MMRESULT result = MMSYSERR_ERROR;
    // Kept apart from result, because a name that matches no device never gets as far as an
    // MMRESULT.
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
        if (outcome->result != MMSYSERR_NOERROR) {
          // Cleared so that Serve does not take a failed open for a device to close.
          s.device = nullptr;
          return;
        }
        s.PrepareTail(format);
      },
      kOpenBound);
  if (!answered) {
    Abandon("opening");
    return false;
  }
  newest_ = nullptr;
  tail_written_at_.reset();
  if (!outcome->found || outcome->result != MMSYSERR_NOERROR) {
    last_problem_ = outcome->found ? ProblemOf(outcome->result) : DeviceProblem::kNotFound;
    last_error_ = "cannot open audio device " + Quoted(device_name_) + ": " +
                  (outcome->found ? OpenFailureText(waveOutGetErrorTextW, outcome->result)
                                  : std::string("device not found"));
    EndSession();
    return false;
  }
  return true;
}

void WinmmWaveOut::Prepare(WaveHeader& header) {
  const std::size_t size = header.data.size();
  const auto prepared = std::make_shared<bool>(false);
  // Used on the device thread only as a map key and not followed there, since the caller's header
  // may be gone if the call finishes late.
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
    // OnDeviceThread also returns false without a session, and Abandon needs one.
    if (session_) Abandon("preparing a buffer");
    return;
  }
  header.prepared = *prepared;
}

// Returns false without setting an error when nothing is open or the header was not prepared. A
// refusal by the driver is reported as kStopped and leaves the session open.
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
            // Only WHDR_DONE is cleared: waveOutWrite refuses a header that has lost
            // WHDR_PREPARED.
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
    last_error_ = "audio device " + Quoted(device_name_) +
                  " stopped: " + ResultText(waveOutGetErrorTextW, *result);
    return false;
  }
  newest_ = &header;
  // More sound follows, so an end seen earlier no longer counts and the next one gets its own
  // silence.
  tail_written_at_.reset();
  return true;
}

// Needs a session. The newest buffer is reported but not marked, so it is found again on each pass
// until WaitEvent gives it back.
bool WinmmWaveOut::TakeDoneFlags() {
  bool newest_done = false;
  for (auto& [header, buffer] : session_->buffers) {
    if ((FlagsOf(buffer->hdr) & WHDR_DONE) == 0 || header->done) continue;
    if (header == newest_) {
      newest_done = true;
    } else {
      const_cast<WaveHeader*>(header)->done = true;
    }
  }
  return newest_done;
}

// The first call after the end queues the silence and returns false; later calls test whether it
// is over. Both the silence's done flag and the play position must agree, unless kDrainBound runs
// out first.
bool WinmmWaveOut::EndHeard() {
  if (!tail_written_at_) {
    const bool answered = OnDeviceThread(
        [](Session& s) {
          if (!s.tail) return;
          s.tail->hdr.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
          s.tail_queued = waveOutWrite(s.device, &s.tail->hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
          if (s.tail_queued) s.written_samples += s.tail->data.size() / 2;
        },
        kCallBound);
    if (!answered) {
      if (session_) Abandon("writing");
      return false;
    }
    // Set even if the silence could not be queued, so that kDrainBound still limits the wait.
    tail_written_at_ = Clock::now();
    return false;
  }
  if (Clock::now() >= *tail_written_at_ + kDrainBound) return true;
  Session& s = *session_;
  if (s.tail_queued && (FlagsOf(s.tail->hdr) & WHDR_DONE) == 0) return false;
  const auto at_end = std::make_shared<bool>(false);
  if (!OnDeviceThread([at_end](Session& session) { *at_end = session.PositionAtEnd(); },
                      kCallBound)) {
    if (session_) Abandon("waiting for the end of the signal");
    return false;
  }
  return *at_end;
}

// True may also come from the signal of the opening, so the caller has to look at the done flags.
// While the silence plays, the event alone does not end the wait.
bool WinmmWaveOut::WaitEvent(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (!session_) return false;
    // While the silence after the end plays, nothing but the position tells when it is over.
    const bool holding = tail_written_at_.has_value();
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // Clamped at zero, because a negative count cast to DWORD would become a huge wait; -1 would
    // be INFINITE.
    const milliseconds slice = std::max(holding ? std::min(left, kPositionPoll) : left, {});
    const DWORD r = WaitForSingleObject(session_->event, static_cast<DWORD>(slice.count()));
    if (TakeDoneFlags()) {
      if (EndHeard()) {
        const_cast<WaveHeader*>(newest_)->done = true;
        tail_written_at_.reset();
        return true;
      }
      if (!session_) return false;
    } else if (r == WAIT_OBJECT_0) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
  }
}

// Adds kCallBound for a last position query that may be slow: 300 ms after the silence was
// written, 1000 - 300 + 500 = 1200 ms are left.
milliseconds WinmmWaveOut::PlayOutLeft() const {
  if (!tail_written_at_) return {};
  return std::max(
      std::chrono::duration_cast<milliseconds>(*tail_written_at_ + kDrainBound - Clock::now()) +
          kCallBound,
      milliseconds{0});
}

void WinmmWaveOut::StoppedSignalling() {
  last_problem_ = DeviceProblem::kStopped;
  last_error_ = "audio device " + Quoted(device_name_) + " stopped playing";
}

bool WinmmWaveOut::ResetWithin(milliseconds bound) {
  if (!session_) return false;
  const bool answered = OnDeviceThread(
      [](Session& s) {
        waveOutReset(s.device);
        // The reset sets the play position back to zero, so the count it is compared with restarts
        // too.
        s.written_samples = 0;
        s.tail_queued = false;
      },
      bound);
  if (!answered) {
    if (session_) Abandon("stopping");
    return false;
  }
  // A reset gives back whatever was queued, so the headers are marked here without waiting for the
  // event, the newest one included and with no silence after it.
  for (auto& [header, buffer] : session_->buffers) const_cast<WaveHeader*>(header)->done = true;
  newest_ = nullptr;
  tail_written_at_.reset();
  return true;
}

void WinmmWaveOut::Reset() {
  ResetWithin(kCallBound);
}

void WinmmWaveOut::StopAtOnce() {
  ResetWithin(kStopBound);
}

void WinmmWaveOut::Close() {
  if (!session_) return;
  const bool answered = OnDeviceThread(
      [](Session& s) {
        s.UnprepareAll();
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
