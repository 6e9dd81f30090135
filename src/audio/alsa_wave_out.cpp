// SPDX-License-Identifier: MIT
#include "alsa_wave_out.hpp"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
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

// Near the end of a signal, with nothing more to write, the device thread sleeps until what it
// wrote should have been heard, but looks again at least once a period (128 ms), as an audio
// server's reported delay can jump, and no more often than this, so that a coarse delay reading
// does not turn into busy polling.
constexpr milliseconds kMinWake{5};
constexpr milliseconds kMaxWake{128};
// While the device thread waits for the device to take more, the device wakes it through its
// poll descriptors; it looks by itself after this long in case a plugin's descriptors never do
// (well inside the player's wait for a chunk, so that such a device still plays).
constexpr milliseconds kRoomRecheck{500};
// A sound server asks for more a little after the room is there by the clock: how much later
// the device thread looks again for the room it waits for (a few ms, well inside the period
// still queued).
constexpr milliseconds kRequestSlack{10};
// A device that had room but took less than it was given: try again soon, well inside the
// period still queued.
constexpr milliseconds kRetryWake{10};
// While an open waits for the sound server, a stop request is looked for this often: well inside
// the 0.2 s a stop may take.
constexpr milliseconds kOpenStopSlice{25};
// The frames queued in a device by the wall clock: what was written, less what a device playing
// without a break at its rate has played since. It tells how much of the device's buffer is
// free whatever the device itself reports.
class PlayOutClock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PlayOutClock(std::uint32_t rate) : rate_(std::max<std::uint32_t>(rate, 1)) {}

  void Wrote(std::int64_t frames, Clock::time_point now) {
    queued_ = Queued(now) + frames;
    since_ = now;
  }
  // Nothing queued: after a reset, a play-out or a device that ran dry.
  void Empty() { queued_ = 0; }
  std::int64_t Queued(Clock::time_point now) const {
    const auto played =
        std::chrono::duration_cast<std::chrono::microseconds>(now - since_).count() * rate_ /
        1'000'000;
    return std::max<std::int64_t>(queued_ - played, 0);
  }

 private:
  std::int64_t rate_;
  std::int64_t queued_ = 0;
  Clock::time_point since_{};
};

// A descriptor the caller's thread makes readable to wake the device thread in its poll.
class WakeFd {
 public:
  WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  int fd() const { return fd_; }
  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
  }
  void Clear() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
  }

 private:
  int fd_;
};

}  // namespace

// What the caller's thread and the device thread share. The device thread touches the caller's
// headers only under the mutex and only while the session has not been abandoned.
struct AlsaWaveOut::Session {
  struct Pending {
    WaveHeader* header;
    std::vector<std::uint8_t> data;  // a copy: an abandoned device thread may still read it
    std::uint32_t frames;
    std::uint32_t frames_written = 0;
    // Once written whole: when it is given back, if another follows it. The device takes two
    // chunks at a wake; the second is given back a chunk's playing time after the first, so
    // that the caller hands over one chunk a chunk's time, as the device plays them.
    std::chrono::steady_clock::time_point due{};
    bool Written() const { return frames_written == frames; }
  };
  enum class Request { kNone, kReset, kClose };
  enum class OpenState { kOpening, kOpen, kFailed };

  std::string pcm_name;
  WaveFormat format;
  std::uint32_t bytes_per_frame = 2;

  std::mutex mutex;
  WakeFd wake;                        // a request, or a buffer the device thread waits for
  std::condition_variable to_caller;  // an answer, the event or a failure
  OpenState open_state = OpenState::kOpening;
  Request request = Request::kNone;
  bool abandoned = false;
  bool failed = false;
  bool finished = false;  // the device thread has closed the PCM and is ending
  bool event = false;
  // The device thread sleeps with room in the device for more: a new buffer must wake it. While
  // the device is full it is the device that wakes it, and a new buffer waits for that.
  bool waiting_for_data = false;
  std::string error;
  DeviceProblem problem = DeviceProblem::kNone;
  // The buffers not yet done, in order. All but the last are being written; a buffer written
  // whole is done once another follows it, the last one once it has been heard.
  std::deque<Pending> queue;
  std::uint64_t submitted = 0;  // buffers written so far: the device thread sees new ones by it
  // While the device thread waits for the server to play out the end of the signal: until when
  // the caller keeps waiting for it.
  std::optional<std::chrono::steady_clock::time_point> play_out_until;
  // After a stream has started: until when the caller keeps waiting for the server to begin
  // playing it.
  std::optional<std::chrono::steady_clock::time_point> start_until;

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
  // Gives back the front buffer, the oldest not done; the caller is to be told.
  void GiveBackFront() {
    queue.front().header->done = true;
    queue.pop_front();
    event = true;
  }
  // The front buffer, written whole with another behind it, is done at `due`: when that is.
  std::optional<std::chrono::steady_clock::time_point> FrontDue() const {
    if (queue.size() < 2 || !queue.front().Written()) return std::nullopt;
    return queue.front().due;
  }
  // Gives back every buffer done by now; true when there was one.
  bool GiveBackDue() {
    bool any = false;
    for (auto due = FrontDue(); due && *due <= std::chrono::steady_clock::now(); due = FrontDue()) {
      GiveBackFront();
      any = true;
    }
    return any;
  }
};

namespace {

using Session = AlsaWaveOut::Session;

// What the device thread sleeps on: the wake descriptor always (a request, or a new buffer when
// the device has room for it), the device's poll descriptors while it is full, and at most a
// timeout.
struct Sleep {
  bool on_device = false;
  bool for_data = true;  // a new buffer wakes it: the device has room for it
  std::optional<milliseconds> timeout;
};

// How many frames the device would take: what it reports itself, and what its buffer can by the
// wall clock (a sound server's plugin that miscounts reports more at times). The smaller counts.
struct RoomReading {
  snd_pcm_sframes_t device = 0;  // or an error the device could not recover from
  snd_pcm_sframes_t by_clock = 0;

  snd_pcm_sframes_t Frames() const { return device < 0 ? device : std::min(device, by_clock); }
  // The clock sets the room: it grows as the clock runs, whatever wakes the device.
  bool ByClock() const { return device >= 0 && by_clock <= device; }
};

// Runs on the device thread: opens the PCM, then feeds it until told to close.
class DeviceThread {
 public:
  explicit DeviceThread(std::shared_ptr<Session> session)
      : s_(std::move(session)), clock_(s_->format.nSamplesPerSec) {}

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
    LearnDevice();
    Feed();
    snd_pcm_drop(pcm_.get());
    pcm_.reset();
    const std::lock_guard lock(s_->mutex);
    s_->finished = true;
    s_->to_caller.notify_all();
  }

 private:
  // The device's poll descriptors, and how much room in it is worth waking for (the PCM's
  // avail_min, as it was set up).
  void LearnDevice() {
    const int count = snd_pcm_poll_descriptors_count(pcm_.get());
    device_fds_.resize(static_cast<std::size_t>(std::max(count, 0)));
    const int got = snd_pcm_poll_descriptors(pcm_.get(), device_fds_.data(),
                                             static_cast<unsigned>(device_fds_.size()));
    device_fds_.resize(static_cast<std::size_t>(std::max(got, 0)));
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t avail_min = 1;
    if (snd_pcm_sw_params_current(pcm_.get(), sw) >= 0) {
      snd_pcm_sw_params_get_avail_min(sw, &avail_min);
    }
    wake_frames_ = static_cast<snd_pcm_sframes_t>(std::max<snd_pcm_uframes_t>(avail_min, 1));
    snd_pcm_uframes_t buffer = kPcmBufferFrames;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_get_params(pcm_.get(), &buffer, &period) >= 0) {
      buffer_frames_ = static_cast<snd_pcm_sframes_t>(buffer);
    }
  }

  void Feed() {
    std::unique_lock lock(s_->mutex);
    while (!s_->abandoned && s_->request != Session::Request::kClose) {
      if (s_->request == Session::Request::kReset) {
        ResetPcm(lock);
        continue;
      }
      const std::uint64_t seen = s_->submitted;
      const Sleep sleep = s_->failed ? Sleep{} : Serve(lock);
      if (tell_caller_) {
        // Woken outside the lock, the caller does not run into it and preempt this thread.
        tell_caller_ = false;
        lock.unlock();
        s_->to_caller.notify_all();
        lock.lock();
      }
      if (s_->abandoned || s_->request != Session::Request::kNone) continue;
      // A buffer that came while the lock was let go found this thread awake, not waiting.
      if (sleep.for_data && s_->submitted != seen) continue;
      SleepUntilWoken(lock, sleep);
    }
  }

  // Writes what the device takes, gives back what is done, and says what to sleep on.
  Sleep Serve(std::unique_lock<std::mutex>& lock) {
    WriteQueued(lock);
    if (s_->abandoned || s_->failed) return {};
    GiveBackFollowed();
    if (!s_->queue.empty() && s_->queue.back().Written()) {
      // Nothing left to write: the device's room does not matter.
      if (s_->queue.size() == 1) return AwaitPlayOut(lock);
      return {false, true, UntilDue(s_->queue[s_->queue.size() - 2].due)};
    }
    const snd_pcm_sframes_t room = room_.Frames();
    if (room < wake_frames_) {
      // The clock tells when the room will be there.
      if (room_.ByClock()) return {false, false, TimeToFree(wake_frames_ - room)};
      // Descriptors that wake it with less room than asked for (PulseAudio's, at every request
      // of its server) would wake it twice as often: such a device is looked at again when
      // the room should be there, as it plays.
      if (device_ready_) early_descriptors_ = true;
      if (early_descriptors_) return {false, false, TimeToFree(wake_frames_ - room)};
      return {true, false, kRoomRecheck};
    }
    if (s_->queue.empty()) return {};
    // It had room, yet took less than it was given: try again soon.
    return {false, true, kRetryWake};
  }

  void SleepUntilWoken(std::unique_lock<std::mutex>& lock, const Sleep& sleep) {
    s_->waiting_for_data = sleep.for_data;
    std::vector<pollfd> fds{{s_->wake.fd(), POLLIN, 0}};
    if (sleep.on_device) fds.insert(fds.end(), device_fds_.begin(), device_fds_.end());
    const int timeout = sleep.timeout ? static_cast<int>(sleep.timeout->count()) : -1;
    lock.unlock();
    ::poll(fds.data(), fds.size(), timeout);
    s_->wake.Clear();
    device_ready_ = false;
    if (sleep.on_device) {
      unsigned short revents = 0;
      snd_pcm_poll_descriptors_revents(pcm_.get(), fds.data() + 1,
                                       static_cast<unsigned>(fds.size() - 1), &revents);
      device_ready_ = (revents & POLLOUT) != 0;
    }
    lock.lock();
    s_->waiting_for_data = false;
  }

  void ResetPcm(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    snd_pcm_drop(pcm_.get());
    Prepare();
    lock.lock();
    frames_written_ = 0;
    played_before_start_ = 0;
    played_out_ = 0;
    room_ = {};
    s_->start_until.reset();
    if (s_->abandoned) return;
    if (!s_->queue.empty()) s_->event = true;
    s_->GiveBackQueued();
    s_->request = Session::Request::kNone;
    s_->to_caller.notify_all();
  }

  // Writes as much of the queued data as fits in the device, in one write, and notes the room
  // left in it.
  void WriteQueued(std::unique_lock<std::mutex>& lock) {
    staging_.clear();
    for (const Session::Pending& p : s_->queue) {
      const auto frame = [&](std::uint32_t i) {
        return p.data.begin() + std::ptrdiff_t{i} * BytesPerFrame();
      };
      staging_.insert(staging_.end(), frame(p.frames_written), frame(p.frames));
    }
    const auto queued = static_cast<snd_pcm_sframes_t>(staging_.size() / BytesPerFrame());
    lock.unlock();
    const snd_pcm_sframes_t written = Write(queued);
    const RoomReading room = written < 0 ? RoomReading{written} : Room();
    lock.lock();
    if (s_->abandoned) return;
    if (room.Frames() < 0) {
      s_->Fail(DeviceProblem::kStopped,
               "audio device stopped: " + PlainAlsaReason(static_cast<int>(room.Frames())));
      return;
    }
    NoteStart(written);
    room_ = room;
    frames_written_ += written;
    const auto now = std::chrono::steady_clock::now();
    std::uint32_t before = 0;  // frames of this write ahead of the buffer
    for (auto left = static_cast<std::uint32_t>(written); Session::Pending & p : s_->queue) {
      const std::uint32_t taken = std::min(left, p.frames - p.frames_written);
      if (taken == 0) continue;
      p.frames_written += taken;
      p.due =
          now + std::chrono::milliseconds(std::int64_t{before} * 1000 / s_->format.nSamplesPerSec);
      before += taken;
      left -= taken;
    }
  }

  // A stream's first frames (after the open, a reset or a play-out) start it, and a sound server
  // just started or woken takes a while to play them (and to say how much room it has, which is
  // no sign that it plays): the caller waits for that up to kStartBound. Called with the lock
  // held.
  void NoteStart(snd_pcm_sframes_t written) {
    if (written > 0 && frames_written_ == played_out_) {
      s_->start_until = std::chrono::steady_clock::now() + AlsaWaveOut::kStartBound;
    }
  }

  // Writes up to `queued` frames from the staging buffer, no more than fit: a write of more than
  // the room is refused while the room is below avail_min. Returns the frames written, or an
  // error the device could not recover from. Called without the lock.
  snd_pcm_sframes_t Write(snd_pcm_sframes_t queued) {
    const snd_pcm_sframes_t room = Room().Frames();
    if (room <= 0 || queued == 0) return std::min<snd_pcm_sframes_t>(room, 0);
    const auto now = PlayOutClock::Clock::now();
    const snd_pcm_sframes_t n = snd_pcm_writei(
        pcm_.get(), staging_.data(), static_cast<snd_pcm_uframes_t>(std::min(queued, room)));
    if (n > 0) clock_.Wrote(n, now);
    if (n >= 0 || n == -EAGAIN) return std::max<snd_pcm_sframes_t>(n, 0);
    if (n == -EPIPE) played_before_start_ = frames_written_;  // ran dry: all was played
    const int recovered = Recover(static_cast<int>(n));
    return recovered < 0 ? recovered : 0;
  }

  // Gets the PCM going again after an error (an underrun above all: everything was played).
  // Called without the lock.
  int Recover(int err) {
    const int recovered = snd_pcm_recover(pcm_.get(), err, 1);
    if (recovered >= 0) clock_.Empty();  // it prepared the PCM again
    return recovered;
  }

  // Gets the PCM ready to start again: its buffer is empty, nothing is queued.
  int Prepare() {
    clock_.Empty();
    return snd_pcm_prepare(pcm_.get());
  }

  // How many frames the device would take now (see RoomReading). Called without the lock.
  RoomReading Room() {
    return {DeviceRoom(), std::max<snd_pcm_sframes_t>(
                              buffer_frames_ - clock_.Queued(PlayOutClock::Clock::now()), 0)};
  }

  // The room the device itself reports, or an error it could not recover from.
  snd_pcm_sframes_t DeviceRoom() {
    snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_.get());
    if (room == -EPIPE) played_before_start_ = frames_written_;  // ran dry: all was played
    if (room < 0) {
      const int recovered = Recover(static_cast<int>(room));
      if (recovered < 0) return recovered;
      room = snd_pcm_avail_update(pcm_.get());
    }
    return room;
  }

  // Every buffer written whole with another behind it is done: the device has it, and the
  // caller may send the next.
  void GiveBackFollowed() {
    if (s_->GiveBackDue()) tell_caller_ = true;
  }

  // Only the newest buffer is left, written whole: it is done once heard, unless another comes
  // first. Heard is when the device or the clock says so and the device has played out. Called with
  // the lock held; returns with it held.
  Sleep AwaitPlayOut(std::unique_lock<std::mutex>& lock) {
    const std::int64_t written = frames_written_;
    lock.unlock();
    std::int64_t played = PlayedFrames(written);
    // By the clock, when the device's count is behind.
    if (played >= 0) {
      played = std::max(played, written - clock_.Queued(PlayOutClock::Clock::now()));
    }
    lock.lock();
    if (s_->abandoned || s_->queue.size() != 1) return {};  // another came: serve it
    if (played >= written && written > played_out_) {
      if (!PlayOut(lock)) played = -1;
      played_out_ = written;
      played_before_start_ = written;
      if (s_->abandoned) return {};
    }
    if (played < 0) {
      s_->Fail(DeviceProblem::kStopped, "audio device stopped");
      return {};
    }
    if (played >= written) {
      s_->GiveBackFront();
      tell_caller_ = true;
      return {};
    }
    return {false, true, TimeToPlay(written - played)};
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
        Prepare();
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
      Prepare();
      played_before_start_ = written;
      return written;
    }
    if (err < 0) {
      if (Recover(err) < 0) return -1;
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
    const int prepared = Prepare();
    const RoomReading room = Room();
    lock.lock();
    room_ = room;
    s_->play_out_until.reset();
    return (err >= 0 || err == -EPIPE || err == -EBADFD) && prepared >= 0;
  }

  // When `frames` more of the device's buffer should be free, a little after, so that the
  // server's request for them has come.
  milliseconds TimeToFree(std::int64_t frames) const {
    return std::max(milliseconds(frames * 1000 / s_->format.nSamplesPerSec) + kRequestSlack,
                    kMinWake);
  }

  static milliseconds UntilDue(std::chrono::steady_clock::time_point due) {
    return std::max(std::chrono::ceil<milliseconds>(due - std::chrono::steady_clock::now()),
                    kMinWake);
  }

  milliseconds TimeToPlay(std::int64_t frames) const {
    return std::clamp(milliseconds(frames * 1000 / s_->format.nSamplesPerSec + 1), kMinWake,
                      kMaxWake);
  }

  std::uint32_t BytesPerFrame() const { return s_->bytes_per_frame; }

  std::shared_ptr<Session> s_;
  PcmHandle pcm_;
  std::vector<pollfd> device_fds_;
  snd_pcm_sframes_t wake_frames_ = 1;
  snd_pcm_sframes_t buffer_frames_ = kPcmBufferFrames;  // as the device agreed to it
  PlayOutClock clock_;
  RoomReading room_;                   // after the last write
  std::vector<std::uint8_t> staging_;  // the queued data not yet written, in one piece
  std::int64_t frames_written_ = 0;
  std::int64_t played_before_start_ = 0;
  std::int64_t played_out_ = 0;
  bool device_ready_ = false;       // the last sleep ended with the device ready for more
  bool early_descriptors_ = false;  // the device's descriptors wake with less room than asked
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
  return OpenUnless(format, {});
}

bool AlsaWaveOut::OpenUnless(const WaveFormat& format,
                             const std::function<bool()>& stop_requested) {
  Close();
  last_error_.clear();
  last_problem_ = DeviceProblem::kNone;
  auto s = std::make_shared<Session>();
  if (s->wake.fd() < 0) {  // out of descriptors: the device thread could not be woken
    last_error_ = "cannot open audio device " + Quoted(pcm_name_) + ": " + std::strerror(errno);
    last_problem_ = DeviceProblem::kOther;
    return false;
  }
  s->pcm_name = pcm_name_;
  s->format = format;
  s->bytes_per_frame = std::max<std::uint32_t>(format.nChannels, 1) * 2u;
  session_ = s;
  thread_ = std::thread([s] { DeviceThread(s).Run(); });
  std::unique_lock lock(s->mutex);
  const auto opened = [&] { return s->open_state != Session::OpenState::kOpening; };
  const auto deadline = std::chrono::steady_clock::now() + kOpenBound;
  bool answered = false;
  for (;;) {
    const auto slice = stop_requested
                           ? std::min(deadline, std::chrono::steady_clock::now() + kOpenStopSlice)
                           : deadline;
    answered = s->to_caller.wait_until(lock, slice, opened);
    if (answered || std::chrono::steady_clock::now() >= deadline) break;
    lock.unlock();
    const bool stop = stop_requested();
    lock.lock();
    if (stop && !opened()) {
      lock.unlock();
      LetGo();
      return false;
    }
  }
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
  bool wake = false;
  {
    const std::lock_guard lock(s.mutex);
    if (s.failed || !header.prepared || header.dwBufferLength > header.data.size()) return false;
    header.done = false;
    const auto bytes = std::span(header.data).first(header.dwBufferLength);
    s.queue.push_back(
        {&header, {bytes.begin(), bytes.end()}, header.dwBufferLength / s.bytes_per_frame});
    // The device may have all of the one before: now followed, it is done when due, without the
    // device thread being woken for it.
    s.GiveBackDue();
    ++s.submitted;
    wake = s.waiting_for_data;
  }
  if (wake) s.wake.Wake();
  return true;
}

bool AlsaWaveOut::WaitEvent(std::chrono::milliseconds timeout) {
  if (!session_) return false;
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  const auto until = std::chrono::steady_clock::now() + timeout;
  const auto signalled = [&] { return s.event || s.failed; };
  // A buffer the device already has is given back when due by this thread itself.
  for (auto due = s.FrontDue(); !signalled() && due && *due < until; due = s.FrontDue()) {
    s.to_caller.wait_until(lock, *due, signalled);
    s.GiveBackDue();
  }
  s.to_caller.wait_until(lock, until, signalled);
  if (!s.event) return false;
  s.event = false;
  return true;
}

std::chrono::milliseconds AlsaWaveOut::PlayOutLeft() const {
  if (!session_) return {};
  const std::lock_guard lock(session_->mutex);
  const auto until = std::max(session_->play_out_until, session_->start_until);
  if (!until) return {};
  const auto left = *until - std::chrono::steady_clock::now();
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds{});
}

void AlsaWaveOut::Reset() {
  if (!session_) return;
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  s.request = Session::Request::kReset;
  s.wake.Wake();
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

bool AlsaWaveOut::AskToClose(std::chrono::milliseconds bound, bool not_through_play_out) {
  Session& s = *session_;
  std::unique_lock lock(s.mutex);
  s.request = Session::Request::kClose;
  s.wake.Wake();
  s.to_caller.wait_for(lock, bound, [&] {
    return s.finished || (not_through_play_out && s.play_out_until.has_value());
  });
  return s.finished;
}

void AlsaWaveOut::StopAtOnce() {
  if (!session_) return;
  if (AskToClose(kStopBound, true)) return EndSession();
  LetGo();
}

void AlsaWaveOut::Close() {
  if (!session_) return;
  if (AskToClose(kCallBound, false)) return EndSession();
  Abandon("audio device stopped: the sound server does not answer");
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
  session_->wake.Wake();
  thread_.detach();
  session_.reset();
}

}  // namespace lunt
