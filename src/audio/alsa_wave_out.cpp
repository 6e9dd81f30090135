// SPDX-License-Identifier: MIT
#include "alsa_wave_out.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "alsa_pcm.hpp"
#include "quoted.hpp"

namespace lunt {
namespace {

using std::chrono::milliseconds;

// The device thread sleeps until the front buffer should have been played, but checks again at
// least once a period (128 ms) because an audio server's reported delay can jump, and no more
// often than this, so that a coarse delay reading does not turn into busy polling.
constexpr milliseconds kMinWake{5};
constexpr milliseconds kMaxWake{128};
// Data that ALSA could not take yet: try again soon, well inside the 128 ms of the chunk playing.
constexpr milliseconds kRetryWake{10};
// A sound server renders a period ahead of what is heard (PulseAudio's ALSA plugin asks for one
// period of sink latency), so a buffer that waited to be heard before the next one was asked for
// would leave the server with nothing queued at that moment: a sink that renders in blocks then
// plays silence in the middle of the signal and falls behind. So a buffer with more written behind
// it is given back once the server is within a period of its end; the last one only when heard.
constexpr std::int64_t kServerLeadFrames = kPcmPeriodFrames;

}  // namespace

// What the caller's thread and the device thread share. The device thread touches the caller's
// headers only under the mutex and only while the session has not been abandoned.
struct AlsaWaveOut::Session {
  struct Pending {
    WaveHeader* header;
    std::vector<std::uint8_t> data;  // a copy: an abandoned device thread may still write it
    std::uint32_t frames;
    std::uint32_t frames_written = 0;
    std::int64_t end_frame = -1;  // frame count after its last frame, once fully written
  };
  enum class Request { kNone, kReset, kClose };
  enum class OpenState { kOpening, kOpen, kFailed };

  std::string pcm_name;
  WaveFormat format;
  std::uint32_t bytes_per_frame = 2;

  std::mutex mutex;
  std::condition_variable to_device;  // a request or a new buffer
  std::condition_variable to_caller;  // an answer, the event or a failure
  OpenState open_state = OpenState::kOpening;
  Request request = Request::kNone;
  bool abandoned = false;
  bool failed = false;
  bool finished = false;  // the device thread has closed the PCM and is ending
  bool event = false;
  std::string error;
  DeviceProblem problem = DeviceProblem::kNone;
  std::deque<Pending> queue;  // the caller only appends, so references to entries stay valid
  std::uint64_t submitted = 0;
  // While the device thread waits for the server to play out the end of the signal: until when
  // the caller keeps waiting for it.
  std::optional<std::chrono::steady_clock::time_point> play_out_until;

  void Fail(DeviceProblem what, const std::string& why) {
    failed = true;
    if (error.empty()) {
      error = why;
      problem = what;
    }
    to_caller.notify_all();
  }
  void GiveBackQueued() {
    for (const Pending& p : queue) p.header->done = true;
    queue.clear();
  }
};

namespace {

using Session = AlsaWaveOut::Session;

// Runs on the device thread: opens the PCM, then feeds it until told to close.
class DeviceThread {
 public:
  explicit DeviceThread(std::shared_ptr<Session> session) : s_(std::move(session)) {}

  void Run() {
    PcmFailure failure;
    PcmHandle pcm = OpenPlaybackPcm(s_->pcm_name, s_->format, failure);
    {
      const std::lock_guard lock(s_->mutex);
      if (s_->abandoned) return;
      if (!pcm) {
        s_->open_state = Session::OpenState::kFailed;
        s_->finished = true;
        s_->Fail(failure.problem, failure.text);
        return;
      }
      s_->open_state = Session::OpenState::kOpen;
      s_->event = true;  // the device signals once when it has opened
      s_->to_caller.notify_all();
    }
    pcm_ = std::move(pcm);
    Feed();
    snd_pcm_drop(pcm_.get());
    pcm_.reset();
    const std::lock_guard lock(s_->mutex);
    s_->finished = true;
    s_->to_caller.notify_all();
  }

 private:
  void Feed() {
    std::unique_lock lock(s_->mutex);
    while (!s_->abandoned && s_->request != Session::Request::kClose) {
      if (s_->request == Session::Request::kReset) {
        ResetPcm(lock);
        continue;
      }
      const std::uint64_t seen = s_->submitted;
      std::optional<milliseconds> wake;
      if (!s_->failed && !s_->queue.empty()) {
        WriteAll(lock);
        if (!s_->abandoned && !s_->failed) wake = RetirePlayed(lock);
      }
      if (tell_caller_) {
        // Woken outside the lock, the caller does not run into it and preempt this thread.
        tell_caller_ = false;
        lock.unlock();
        s_->to_caller.notify_all();
        lock.lock();
      }
      const auto told = [&] {
        return s_->abandoned || s_->request != Session::Request::kNone || s_->submitted != seen;
      };
      if (wake) {
        s_->to_device.wait_for(lock, *wake, told);
      } else {
        s_->to_device.wait(lock, told);
      }
    }
  }

  void ResetPcm(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    snd_pcm_drop(pcm_.get());
    snd_pcm_prepare(pcm_.get());
    lock.lock();
    frames_written_ = 0;
    played_before_start_ = 0;
    played_out_ = 0;
    if (s_->abandoned) return;
    if (!s_->queue.empty()) s_->event = true;
    s_->GiveBackQueued();
    s_->request = Session::Request::kNone;
    s_->to_caller.notify_all();
  }

  // Writes queued data until ALSA takes no more or everything is written.
  void WriteAll(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      const auto next = std::find_if(s_->queue.begin(), s_->queue.end(),
                                     [](const Session::Pending& p) { return p.end_frame < 0; });
      if (next == s_->queue.end()) return;
      Session::Pending& p = *next;
      const std::uint8_t* data = p.data.data() + std::size_t{p.frames_written} * BytesPerFrame();
      const std::uint32_t wanted = p.frames - p.frames_written;
      lock.unlock();
      snd_pcm_sframes_t n = wanted == 0 ? 0 : snd_pcm_writei(pcm_.get(), data, wanted);
      if (n == -EAGAIN) n = 0;
      const int recovered = n < 0 ? snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1) : 0;
      lock.lock();
      if (s_->abandoned) return;
      if (n < 0) {
        if (recovered < 0) {
          s_->Fail(DeviceProblem::kStopped, "audio device stopped: " + PlainAlsaReason(recovered));
        } else if (n == -EPIPE) {
          played_before_start_ = frames_written_;  // an underrun: all written was played
        }
        return;
      }
      p.frames_written += static_cast<std::uint32_t>(n);
      frames_written_ += n;
      if (p.frames_written == p.frames) p.end_frame = frames_written_;
      if (static_cast<std::uint32_t>(n) < wanted) return;  // ALSA is full for now
    }
  }

  // How many of the frames written so far have been played, or -1 when the device failed.
  // Called without the lock.
  std::int64_t PlayedFrames(std::int64_t written) {
    switch (snd_pcm_state(pcm_.get())) {
      case SND_PCM_STATE_PREPARED:
        // Not started since the last underrun: what was written before it has been played.
        return played_before_start_;
      case SND_PCM_STATE_XRUN:
        // The device ran dry: everything written has been played. Get ready for more.
        snd_pcm_prepare(pcm_.get());
        played_before_start_ = written;
        return written;
      case SND_PCM_STATE_DISCONNECTED:
        return -1;
      default:
        break;
    }
    snd_pcm_sframes_t delay = 0;
    const int err = snd_pcm_delay(pcm_.get(), &delay);
    if (err == -EPIPE) {
      snd_pcm_prepare(pcm_.get());
      played_before_start_ = written;
      return written;
    }
    if (err < 0) {
      if (snd_pcm_recover(pcm_.get(), err, 1) < 0) return -1;
      return played_before_start_;
    }
    return written - std::clamp<std::int64_t>(delay, 0, written);
  }

  // Once everything written counts as played, the device is asked to play out whatever it may
  // still hold (an audio server may keep a short tail buffered until more data comes), so that
  // "done" means heard. The caller waits for that up to kPlayOutBound (PlayOutLeft). Called with
  // the lock held; returns with it held.
  bool PlayOut(std::unique_lock<std::mutex>& lock) {
    s_->play_out_until = std::chrono::steady_clock::now() + AlsaWaveOut::kPlayOutBound;
    s_->to_caller.notify_all();  // a reset waiting for an answer gets none until it is over
    lock.unlock();
    snd_pcm_nonblock(pcm_.get(), 0);
    const int err = snd_pcm_drain(pcm_.get());
    snd_pcm_nonblock(pcm_.get(), 1);
    const int prepared = snd_pcm_prepare(pcm_.get());
    lock.lock();
    s_->play_out_until.reset();
    return (err >= 0 || err == -EPIPE || err == -EBADFD) && prepared >= 0;
  }

  // A buffer's last frame, less the lead it is given back with (see kServerLeadFrames).
  static std::int64_t DoneAt(const Session::Pending& p, std::int64_t written) {
    return p.end_frame < written ? p.end_frame - kServerLeadFrames : p.end_frame;
  }

  // Marks done every fully written buffer whose last frame has been played, and says when to
  // look again (none: nothing is queued).
  std::optional<milliseconds> RetirePlayed(std::unique_lock<std::mutex>& lock) {
    const std::int64_t written = frames_written_;
    const bool all_written =
        std::all_of(s_->queue.begin(), s_->queue.end(),
                    [](const Session::Pending& p) { return p.end_frame >= 0; });
    lock.unlock();
    std::int64_t played = PlayedFrames(written);
    lock.lock();
    if (played >= written && all_written && written > played_out_ && !s_->abandoned) {
      if (!PlayOut(lock)) played = -1;
      played_out_ = written;
      played_before_start_ = written;
    }
    if (s_->abandoned) return std::nullopt;
    if (played < 0) {
      s_->Fail(DeviceProblem::kStopped, "audio device stopped");
      return std::nullopt;
    }
    while (!s_->queue.empty()) {
      const Session::Pending& front = s_->queue.front();
      if (front.frames != 0 && (front.end_frame < 0 || DoneAt(front, written) > played)) break;
      front.header->done = true;
      s_->queue.pop_front();
      s_->event = true;
      tell_caller_ = true;
    }
    if (s_->queue.empty()) return std::nullopt;
    const Session::Pending& front = s_->queue.front();
    if (front.end_frame < 0) return kRetryWake;
    const std::int64_t left_ms =
        (DoneAt(front, written) - played) * 1000 / s_->format.nSamplesPerSec;
    return std::clamp(milliseconds(left_ms + 1), kMinWake, kMaxWake);
  }

  std::uint32_t BytesPerFrame() const { return s_->bytes_per_frame; }

  std::shared_ptr<Session> s_;
  PcmHandle pcm_;
  std::int64_t frames_written_ = 0;
  std::int64_t played_before_start_ = 0;
  std::int64_t played_out_ = 0;
  bool tell_caller_ = false;
};

}  // namespace

AlsaWaveOut::AlsaWaveOut(std::string pcm_name) : pcm_name_(std::move(pcm_name)) {}

AlsaWaveOut::~AlsaWaveOut() {
  Close();
}

std::string AlsaWaveOut::LastError() const {
  if (session_) {
    const std::lock_guard lock(session_->mutex);
    if (!session_->error.empty()) return session_->error;
  }
  return last_error_;
}

DeviceProblem AlsaWaveOut::LastProblem() const {
  if (session_) {
    const std::lock_guard lock(session_->mutex);
    if (session_->problem != DeviceProblem::kNone) return session_->problem;
  }
  return last_problem_;
}

bool AlsaWaveOut::Open(const WaveFormat& format) {
  Close();
  last_error_.clear();
  last_problem_ = DeviceProblem::kNone;
  auto s = std::make_shared<Session>();
  s->pcm_name = pcm_name_;
  s->format = format;
  s->bytes_per_frame = std::max<std::uint32_t>(format.nChannels, 1) * 2u;
  session_ = s;
  thread_ = std::thread([s] { DeviceThread(s).Run(); });
  std::unique_lock lock(s->mutex);
  const bool answered = s->to_caller.wait_for(
      lock, kOpenBound, [&] { return s->open_state != Session::OpenState::kOpening; });
  if (!answered) {
    lock.unlock();
    Abandon("cannot open audio device " + Quoted(pcm_name_) +
            ": the sound server does not answer (nothing within " +
            std::to_string(kOpenBound.count() / 1000) + " s)");
    return false;
  }
  if (s->open_state == Session::OpenState::kFailed) {
    lock.unlock();
    EndSession();
    return false;
  }
  return true;
}

void AlsaWaveOut::Prepare(WaveHeader& header) {
  header.prepared = true;
}

bool AlsaWaveOut::Write(WaveHeader& header) {
  if (!session_) return false;
  Session& s = *session_;
  {
    const std::lock_guard lock(s.mutex);
    if (s.failed || !header.prepared || header.dwBufferLength > header.data.size()) return false;
    header.done = false;
    const auto bytes = std::span(header.data).first(header.dwBufferLength);
    s.queue.push_back(
        {&header, {bytes.begin(), bytes.end()}, header.dwBufferLength / s.bytes_per_frame});
    ++s.submitted;
  }
  s.to_device.notify_one();
  return true;
}

bool AlsaWaveOut::WaitEvent(std::chrono::milliseconds timeout) {
  if (!session_) return false;
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  s.to_caller.wait_for(lock, timeout, [&] { return s.event || s.failed; });
  if (!s.event) return false;
  s.event = false;
  return true;
}

std::chrono::milliseconds AlsaWaveOut::PlayOutLeft() const {
  if (!session_) return {};
  const std::lock_guard lock(session_->mutex);
  if (!session_->play_out_until) return {};
  const auto left = *session_->play_out_until - std::chrono::steady_clock::now();
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds{});
}

void AlsaWaveOut::Reset() {
  if (!session_) return;
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  s.request = Session::Request::kReset;
  s.to_device.notify_one();
  s.to_caller.wait_for(lock, kCallBound, [&] {
    return s.request == Session::Request::kNone || s.play_out_until.has_value();
  });
  if (s.request == Session::Request::kNone) return;
  const std::string no_answer = "audio device stopped: the sound server does not answer";
  if (!s.play_out_until) {
    lock.unlock();
    return Abandon(no_answer);
  }
  // Nothing cuts a play-out short: the device thread is let go with its PCM, which it closes once
  // the server has played it out (a stop during the end of a signal), or never (a server that has
  // not played it out within its bound, which counts as not answering).
  const bool overdue = std::chrono::steady_clock::now() >= *s.play_out_until;
  lock.unlock();
  if (overdue) return Abandon(no_answer);
  LetGo();
}

void AlsaWaveOut::StopAtOnce() {
  if (!session_) return;
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  s.request = Session::Request::kClose;
  s.to_device.notify_one();
  s.to_caller.wait_for(lock, kStopBound, [&] { return s.finished || s.play_out_until; });
  const bool closed = s.finished;
  lock.unlock();
  if (closed) return EndSession();
  LetGo();
}

void AlsaWaveOut::Close() {
  if (!session_) return;
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  s.request = Session::Request::kClose;
  s.to_device.notify_one();
  if (!s.to_caller.wait_for(lock, kCallBound, [&] { return s.finished; })) {
    lock.unlock();
    Abandon("audio device stopped: the sound server does not answer");
    return;
  }
  lock.unlock();
  EndSession();
}

void AlsaWaveOut::EndSession() {
  {
    const std::lock_guard lock(session_->mutex);
    session_->GiveBackQueued();
    last_error_ = session_->error;
    last_problem_ = session_->problem;
  }
  thread_.join();
  session_.reset();
}

void AlsaWaveOut::Abandon(const std::string& why) {
  {
    const std::lock_guard lock(session_->mutex);
    session_->Fail(DeviceProblem::kNoAnswer, why);
  }
  LetGo();
}

void AlsaWaveOut::LetGo() {
  {
    const std::lock_guard lock(session_->mutex);
    session_->abandoned = true;
    session_->GiveBackQueued();
    last_error_ = session_->error;
    last_problem_ = session_->problem;
  }
  session_->to_device.notify_all();
  thread_.detach();
  session_.reset();
}

}  // namespace lunt
