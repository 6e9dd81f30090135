#include "alsa_wave_out.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdarg>

namespace lunt {
namespace {

constexpr snd_pcm_uframes_t kPeriodFrames = 1024;
constexpr snd_pcm_uframes_t kBufferFrames = 4 * kPeriodFrames;
constexpr auto kPollInterval = std::chrono::milliseconds(4);

// alsa-lib reports its own errors on stderr; the device reports them through its results.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaOnce() {
  static const bool silenced = [] {
    snd_lib_error_set_handler(&QuietAlsaErrors);
    return true;
  }();
  (void)silenced;
}

std::string Describe(const char* what, int err) {
  return std::string(what) + ": " + snd_strerror(err);
}

}  // namespace

void AlsaWaveOut::PcmCloser::operator()(_snd_pcm* pcm) const {
  snd_pcm_close(pcm);
}

AlsaWaveOut::AlsaWaveOut(std::string pcm_name) : pcm_name_(std::move(pcm_name)) {}

AlsaWaveOut::~AlsaWaveOut() {
  Close();
}

std::string AlsaWaveOut::LastError() const {
  const std::lock_guard lock(mutex_);
  return last_error_;
}

bool AlsaWaveOut::Open(const WaveFormat& format) {
  Close();
  SilenceAlsaOnce();
  {
    const std::lock_guard lock(mutex_);
    last_error_.clear();
  }
  if (format.wFormatTag != kWaveFormatPcm || format.wBitsPerSample != 16 || format.nChannels == 0) {
    Fail("only 16-bit PCM can be played");
    return false;
  }
  snd_pcm_t* raw = nullptr;
  int err = snd_pcm_open(&raw, pcm_name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    Fail(Describe(("cannot open audio device \"" + pcm_name_ + "\"").c_str(), err));
    return false;
  }
  std::unique_ptr<_snd_pcm, PcmCloser> pcm(raw);

  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  unsigned int rate = format.nSamplesPerSec;
  snd_pcm_uframes_t period = kPeriodFrames;
  snd_pcm_uframes_t buffer = kBufferFrames;
  if ((err = snd_pcm_hw_params_any(pcm.get(), hw)) < 0 ||
      (err = snd_pcm_hw_params_set_access(pcm.get(), hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (err = snd_pcm_hw_params_set_format(pcm.get(), hw, SND_PCM_FORMAT_S16_LE)) < 0 ||
      (err = snd_pcm_hw_params_set_channels(pcm.get(), hw, format.nChannels)) < 0 ||
      (err = snd_pcm_hw_params_set_rate(pcm.get(), hw, rate, 0)) < 0 ||
      (err = snd_pcm_hw_params_set_period_size_near(pcm.get(), hw, &period, nullptr)) < 0 ||
      (err = snd_pcm_hw_params_set_buffer_size_near(pcm.get(), hw, &buffer)) < 0 ||
      (err = snd_pcm_hw_params(pcm.get(), hw)) < 0) {
    Fail(Describe("audio device does not take 16-bit mono at 8000 Hz", err));
    return false;
  }
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if ((err = snd_pcm_sw_params_current(pcm.get(), sw)) < 0 ||
      (err = snd_pcm_sw_params_set_start_threshold(pcm.get(), sw, 1)) < 0 ||
      (err = snd_pcm_sw_params(pcm.get(), sw)) < 0 || (err = snd_pcm_prepare(pcm.get())) < 0) {
    Fail(Describe("cannot set up the audio device", err));
    return false;
  }

  pcm_ = std::move(pcm);
  bytes_per_frame_ = format.nChannels * 2u;
  rate_ = rate;
  {
    const std::lock_guard lock(mutex_);
    failed_ = false;
    queue_.clear();
    frames_written_ = 0;
    played_before_start_ = 0;
    played_out_ = 0;
    event_ = true;  // the device signals once when it has opened
  }
  StartWriter();
  return true;
}

void AlsaWaveOut::Prepare(WaveHeader& header) {
  header.prepared = true;
}

bool AlsaWaveOut::Write(WaveHeader& header) {
  {
    const std::lock_guard lock(mutex_);
    if (!pcm_ || failed_ || !header.prepared || header.dwBufferLength > header.data.size()) {
      return false;
    }
    header.done = false;
    queue_.push_back({&header, 0, -1});
  }
  work_.notify_one();
  return true;
}

bool AlsaWaveOut::WaitEvent(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!event_cv_.wait_for(lock, timeout, [this] { return event_; })) return false;
  event_ = false;
  return true;
}

void AlsaWaveOut::Reset() {
  if (!pcm_) return;
  StopWriter();
  snd_pcm_drop(pcm_.get());
  snd_pcm_prepare(pcm_.get());
  {
    const std::lock_guard lock(mutex_);
    for (const Pending& p : queue_) p.header->done = true;
    if (!queue_.empty()) event_ = true;
    queue_.clear();
    frames_written_ = 0;
    played_before_start_ = 0;
    played_out_ = 0;
  }
  event_cv_.notify_all();
  StartWriter();
}

void AlsaWaveOut::Close() {
  if (!pcm_) return;
  StopWriter();
  snd_pcm_drop(pcm_.get());
  pcm_.reset();
  const std::lock_guard lock(mutex_);
  for (const Pending& p : queue_) p.header->done = true;
  queue_.clear();
  event_ = false;
}

void AlsaWaveOut::StartWriter() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = false;
  }
  writer_ = std::thread([this] { WriterLoop(); });
}

void AlsaWaveOut::StopWriter() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void AlsaWaveOut::Fail(const std::string& why) {
  // Called with or without the lock held by the writer; last_error_ is only read under it.
  last_error_ = why;
  failed_ = true;
}

void AlsaWaveOut::Signal() {
  event_ = true;
  event_cv_.notify_all();
}

// Writes as much of the queued but unwritten data as ALSA takes now. Returns false when the
// device has failed. Called with the lock held; ALSA is called without it.
bool AlsaWaveOut::WriteSome(std::unique_lock<std::mutex>& lock) {
  auto next = std::find_if(queue_.begin(), queue_.end(), [this](const Pending& p) {
    return p.frames_written < p.header->dwBufferLength / bytes_per_frame_;
  });
  if (next == queue_.end()) return true;
  const WaveHeader& header = *next->header;
  const std::uint32_t total = header.dwBufferLength / bytes_per_frame_;
  const std::uint8_t* data = header.data.data() + next->frames_written * bytes_per_frame_;
  const std::uint32_t wanted = total - next->frames_written;
  lock.unlock();
  snd_pcm_sframes_t n = snd_pcm_writei(pcm_.get(), data, wanted);
  if (n == -EAGAIN) n = 0;
  if (n < 0) {
    const int err = snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1);
    lock.lock();
    if (err < 0) {
      Fail(Describe("audio device stopped", err));
      return false;
    }
    if (n == -EPIPE) played_before_start_ = frames_written_;
    return true;
  }
  lock.lock();
  // The queue only shrinks from the front in this thread, so the entry is still there.
  next = std::find_if(queue_.begin(), queue_.end(),
                      [&header](const Pending& p) { return p.header == &header; });
  next->frames_written += static_cast<std::uint32_t>(n);
  frames_written_ += n;
  if (next->frames_written == total) next->end_frame = frames_written_;
  return true;
}

// How many of the frames written so far have been played. Called without the lock.
std::int64_t AlsaWaveOut::PlayedFrames(std::int64_t written) {
  switch (snd_pcm_state(pcm_.get())) {
    case SND_PCM_STATE_PREPARED:
      // Not started since the last underrun: what was written before it has been played.
      return played_before_start_;
    case SND_PCM_STATE_XRUN:
      // The device ran dry: everything written has been played. Get ready for more.
      snd_pcm_prepare(pcm_.get());
      played_before_start_ = written;
      return written;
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
// "done" means heard. Called without the lock.
bool AlsaWaveOut::PlayOut() {
  snd_pcm_nonblock(pcm_.get(), 0);
  const int err = snd_pcm_drain(pcm_.get());
  snd_pcm_nonblock(pcm_.get(), 1);
  const int prepared = snd_pcm_prepare(pcm_.get());
  return (err >= 0 || err == -EPIPE || err == -EBADFD) && prepared >= 0;
}

// Marks done every fully written buffer whose last frame has been played.
void AlsaWaveOut::RetirePlayed(std::unique_lock<std::mutex>& lock) {
  const std::int64_t written = frames_written_;
  const bool all_written =
      std::all_of(queue_.begin(), queue_.end(), [](const Pending& p) { return p.end_frame >= 0; });
  lock.unlock();
  std::int64_t played = PlayedFrames(written);
  if (played >= written && all_written && written > played_out_) {
    if (!PlayOut()) played = -1;
    played_out_ = written;
    played_before_start_ = written;
  }
  lock.lock();
  if (played < 0) {
    Fail("audio device stopped");
    return;
  }
  while (!queue_.empty()) {
    const Pending& front = queue_.front();
    const bool empty_buffer = front.header->dwBufferLength / bytes_per_frame_ == 0;
    if (!empty_buffer && (front.end_frame < 0 || front.end_frame > played)) break;
    front.header->done = true;
    queue_.pop_front();
    Signal();
  }
}

void AlsaWaveOut::WriterLoop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (queue_.empty() || failed_) {
      work_.wait(lock, [this] { return stop_ || (!queue_.empty() && !failed_); });
      continue;
    }
    if (!WriteSome(lock)) continue;
    RetirePlayed(lock);
    if (!queue_.empty()) work_.wait_for(lock, kPollInterval, [this] { return stop_; });
  }
}

}  // namespace lunt
