#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "wave_out_device.hpp"

struct _snd_pcm;

namespace lunt {

// The wave output device on an ALSA PCM (the user's default output unless told otherwise).
// A writer thread feeds queued buffers to ALSA and marks each one done, and signals the event,
// once ALSA reports its last frame as played, not merely accepted. The ALSA buffer is kept to a
// few periods of 1024 frames so that the device never runs far ahead of what is heard.
class AlsaWaveOut : public WaveOutDevice {
 public:
  explicit AlsaWaveOut(std::string pcm_name = "default");
  ~AlsaWaveOut() override;
  AlsaWaveOut(const AlsaWaveOut&) = delete;
  AlsaWaveOut& operator=(const AlsaWaveOut&) = delete;

  bool Open(const WaveFormat& format) override;
  void Prepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  bool WaitEvent(std::chrono::milliseconds timeout) override;
  void Reset() override;
  void Close() override;

  // Why the last open failed or playback stopped, in ALSA's words; empty when nothing failed.
  std::string LastError() const;

 private:
  struct PcmCloser {
    void operator()(_snd_pcm* pcm) const;
  };
  struct Pending {
    WaveHeader* header;
    std::uint32_t frames_written;
    std::int64_t end_frame;  // frame count after its last frame, once fully written
  };

  void StartWriter();
  void StopWriter();
  void WriterLoop();
  bool WriteSome(std::unique_lock<std::mutex>& lock);
  void RetirePlayed(std::unique_lock<std::mutex>& lock);
  std::int64_t PlayedFrames(std::int64_t written);
  bool PlayOut();
  void Fail(const std::string& why);
  void Signal();

  std::string pcm_name_;
  std::unique_ptr<_snd_pcm, PcmCloser> pcm_;
  std::uint32_t bytes_per_frame_ = 2;
  std::uint32_t rate_ = 8000;

  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable event_cv_;
  bool event_ = false;
  bool stop_ = false;
  bool failed_ = false;
  std::string last_error_;
  std::deque<Pending> queue_;
  std::int64_t frames_written_ = 0;
  std::int64_t played_before_start_ = 0;  // writer thread only
  std::int64_t played_out_ = 0;           // writer thread only
  std::thread writer_;
};

}  // namespace lunt
