// SPDX-License-Identifier: MIT
#include "check_session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "capture_device.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "live_input.hpp"
#include "platform_wave_out.hpp"
#include "quoted.hpp"
#include "transmitter.hpp"

namespace lunt::cli {
namespace {

using Clock = std::chrono::steady_clock;

// How long after a call has ended the decoder may take to return it (it waits for the silence
// that ends a run of tones); a signal is judged only once this has passed after its window.
constexpr double kDecoderLatencySeconds = 1.5;
// The capture is placed on the clock by the blocks of this long before: long enough to hold a
// block the device thread handed over at once, short enough to follow a capture clock that is
// off by a percent.
constexpr double kClockWindowSeconds = 3.0;
// Samples kept while no signal is waiting to be judged: the next one's spectrogram starts
// kShownBeforeSeconds before its first sample, which the capture has not reached yet.
constexpr double kIdleKeptSeconds = 1.0;
// The spectrogram starts this long before the signal's first sample was sent.
constexpr double kShownBeforeSeconds = 0.2;

double SecondsOf(Clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A signal once its first sample went to the device.
struct SentSignal {
  CheckSignal signal;
  double start = 0;    // steady clock, seconds
  bool ended = false;  // its request is over
  bool whole = false;  // it played to its end
};

// What the sending thread tells the listening one.
class SendLog {
 public:
  void Started(const CheckSignal& signal, Clock::time_point at) {
    const std::scoped_lock hold(lock_);
    sent_.push_back({signal, SecondsOf(at)});
  }
  void Ended(std::size_t number, bool whole) {
    const std::scoped_lock hold(lock_);
    for (SentSignal& s : sent_) {
      if (s.signal.number == number) {
        s.ended = true;
        s.whole = whole;
      }
    }
  }
  void Finish(std::optional<std::string> failure) {
    const std::scoped_lock hold(lock_);
    finished_ = true;
    failure_ = std::move(failure);
  }
  // The signals sent so far, as they stand now.
  std::vector<SentSignal> Sent() const {
    const std::scoped_lock hold(lock_);
    return {sent_.begin(), sent_.end()};
  }
  void Forget(std::size_t number) {
    const std::scoped_lock hold(lock_);
    while (!sent_.empty() && sent_.front().signal.number <= number) sent_.pop_front();
  }
  bool Finished() const {
    const std::scoped_lock hold(lock_);
    return finished_;
  }
  std::optional<std::string> Failure() const {
    const std::scoped_lock hold(lock_);
    return failure_;
  }

 private:
  mutable std::mutex lock_;
  std::deque<SentSignal> sent_;
  bool finished_ = false;
  std::optional<std::string> failure_;
};

// The device as the player sees it, noting when the first buffer of each request is handed over:
// the moment a signal is sent.
class TimedWaveOut : public WaveOutDevice {
 public:
  TimedWaveOut(WaveOutDevice& device, std::function<void(Clock::time_point)> on_first_write)
      : device_(device), on_first_write_(std::move(on_first_write)) {}

  bool Open(const WaveFormat& format) override {
    first_write_ = true;
    return device_.Open(format);
  }
  bool OpenUnless(const WaveFormat& format, const std::function<bool()>& stop_requested) override {
    first_write_ = true;
    return device_.OpenUnless(format, stop_requested);
  }
  void Prepare(WaveHeader& header) override { device_.Prepare(header); }
  bool Write(WaveHeader& header) override {
    if (first_write_) {
      first_write_ = false;
      on_first_write_(Clock::now());
    }
    return device_.Write(header);
  }
  bool WaitEvent(std::chrono::milliseconds timeout) override { return device_.WaitEvent(timeout); }
  std::chrono::milliseconds PlayOutLeft() const override { return device_.PlayOutLeft(); }
  void StoppedSignalling() override { device_.StoppedSignalling(); }
  void Reset() override { device_.Reset(); }
  void StopAtOnce() override { device_.StopAtOnce(); }
  void Close() override { device_.Close(); }
  std::string DeviceName() const override { return device_.DeviceName(); }
  DeviceProblem LastProblem() const override { return device_.LastProblem(); }
  std::string LastError() const override { return device_.LastError(); }

 private:
  WaveOutDevice& device_;
  std::function<void(Clock::time_point)> on_first_write_;
  bool first_write_ = false;
};

std::string FailureOf(SendResult result, const CheckSignal& signal, const std::string& why) {
  const std::string which = "signal " + std::to_string(signal.number) + " (" +
                            ModeName(signal.mode) + " " + WithControlsEscaped(signal.name) + "): ";
  if (result == SendResult::kOpenFailed) return which + why;
  return which + "the audio device stopped during playback" +
         (why.empty() ? std::string() : " (" + why + ")");
}

// Plays the plan on its own thread, recording each signal in the log as it goes out.
class Sender {
 public:
  Sender(const CheckPlan& plan, SendLog& log) : plan_(plan), log_(log) {}
  ~Sender() { Stop(); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  void Start() {
    thread_ = std::thread([this] {
      try {
        log_.Finish(SendAll());
      } catch (const std::exception& e) {
        log_.Finish(e.what());
      }
    });
  }
  // Asks the thread to stop after the chunk it is handing over and waits for it; the device's
  // own bounds keep that wait short even on a sound server that stopped answering.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  bool Stopping() const { return stop_ || Interrupted(); }

  std::optional<std::string> SendAll() {
    PlatformWaveOut device(plan_.output_device);
    CheckSignal current;
    TimedWaveOut timed(device, [&](Clock::time_point at) { log_.Started(current, at); });
    Transmitter transmitter(timed);
    transmitter.SetMode(plan_.mode);
    transmitter.SetMessagePump([&] {
      if (Stopping()) transmitter.RequestStop();
    });
    const std::size_t total = plan_.pass.size() * static_cast<std::size_t>(plan_.repeat);
    for (std::size_t number = 1; plan_.repeat == 0 || number <= total; ++number) {
      if (number > 1 && !WaitUnless(plan_.gap_seconds, [this] { return Stopping(); })) break;
      current = plan_.pass[(number - 1) % plan_.pass.size()];
      current.number = number;
      transmitter.State().Shaping = current.Shaping();
      const SendResult result = Send(transmitter, current.listing.key);
      log_.Ended(number, result == SendResult::kPlayed);
      if (result == SendResult::kPlayed) continue;
      if (result == SendResult::kStopped || Stopping()) break;
      return FailureOf(result, current, device.LastError());
    }
    return std::nullopt;
  }

  const CheckPlan& plan_;
  SendLog& log_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// What was captured: the decoder's input, the samples kept for judging, and where the capture's
// first sample lies on the steady clock.
class Listener {
 public:
  explicit Listener(bool spectrograms) : spectrograms_(spectrograms), decoder_(kCaptureRate) {}

  void Take(const CaptureDevice::Block& block) {
    PlaceOnClock(block);
    ToFullScale(block.samples, block.samples.size(), samples_);
    kept_.insert(kept_.end(), samples_.begin(), samples_.end());
    captured_ += static_cast<std::int64_t>(block.samples.size());
    for (DecodedCall& call : decoder_.Feed(samples_)) calls_.push_back(std::move(call));
  }
  void Finish() {
    for (DecodedCall& call : decoder_.Finish()) calls_.push_back(std::move(call));
  }
  bool Started() const { return !origins_.empty(); }

  // A steady-clock time as capture time: seconds from the capture's first sample.
  double CaptureSeconds(double steady) const { return steady - Origin(); }
  double HeardSeconds() const { return static_cast<double>(captured_) / kCaptureRate; }

  // Judges the signal from the calls that started within [from, to) of capture time, and lets go
  // of every call before `to`.
  CheckResult Judge(const SentSignal& sent, double from, double to) {
    std::vector<DecodedCall> answers;
    for (const DecodedCall& call : calls_) {
      if (call.start_seconds >= from && call.start_seconds < to) answers.push_back(call);
    }
    std::erase_if(calls_, [to](const DecodedCall& call) { return call.start_seconds < to; });
    const double sent_at = CaptureSeconds(sent.start);
    HeardAudio audio = Audio(sent_at - kShownBeforeSeconds, to);
    audio.sent_at_seconds = sent_at;
    CheckResult result = cli::Judge(sent.signal, answers, audio);
    if (spectrograms_) result.spectrogram_png = SpectrogramPng(result, audio);
    return result;
  }

  // Keeps the samples from capture time `from` on.
  void KeepFrom(double from) {
    const auto index = static_cast<std::int64_t>(from * kCaptureRate);
    const std::int64_t drop =
        std::clamp<std::int64_t>(index - kept_start_, 0, static_cast<std::int64_t>(kept_.size()));
    kept_.erase(kept_.begin(), kept_.begin() + drop);
    kept_start_ += drop;
  }

 private:
  // When a block's last sample was captured, as the device tells it, places the capture on the
  // clock; the earliest over the last few seconds' blocks leaves out the moments the device
  // thread was late, and follows a capture clock that runs slower or faster than this one.
  // Input the device dropped starts the count afresh.
  void PlaceOnClock(const CaptureDevice::Block& block) {
    const auto end = static_cast<double>(captured_ + block.samples.size()) / kCaptureRate;
    if (block.lost_before && !origins_.empty()) {
      if (!told_of_loss_) {
        std::cerr << "lunt-tones: the capture device dropped input; the signals heard around "
                     "then may be judged late\n";
      }
      told_of_loss_ = true;
      origins_.clear();
    }
    origins_.push_back({end, SecondsOf(block.last_captured) - end});
    while (origins_.front().first < end - kClockWindowSeconds) origins_.pop_front();
  }
  double Origin() const {
    return std::min_element(origins_.begin(), origins_.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->second;
  }

  HeardAudio Audio(double from, double to) const {
    HeardAudio audio;
    audio.sample_rate = kCaptureRate;
    const auto begin = std::max(kept_start_, static_cast<std::int64_t>(from * kCaptureRate));
    const auto end = std::clamp(static_cast<std::int64_t>(to * kCaptureRate), begin,
                                kept_start_ + static_cast<std::int64_t>(kept_.size()));
    audio.start_seconds = static_cast<double>(begin) / kCaptureRate;
    audio.samples.assign(kept_.begin() + (begin - kept_start_),
                         kept_.begin() + (end - kept_start_));
    return audio;
  }

  bool spectrograms_;
  Decoder decoder_;
  std::vector<DecodedCall> calls_;
  std::vector<float> samples_;
  std::deque<float> kept_;
  std::int64_t kept_start_ = 0;  // the capture index of kept_'s first sample
  std::int64_t captured_ = 0;
  // Per block: its end in capture time, and where that places the capture's first sample.
  std::deque<std::pair<double, double>> origins_;
  bool told_of_loss_ = false;
};

// Judges the sent signals whose windows the capture has passed, in order, and forgets them.
class Judging {
 public:
  Judging(Listener& listener, SendLog& log, const std::function<void(CheckResult)>& on_result)
      : listener_(listener), log_(log), on_result_(on_result) {}

  // `flushed`: the decoder has returned every call it will, so no latency is waited for.
  // Returns whether every signal sent has been judged (or dropped, when it was cut off).
  bool JudgeReady(bool flushed) {
    const std::vector<SentSignal> sent = log_.Sent();
    std::size_t done = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const SentSignal& s = sent[i];
      if (!s.ended) break;
      const double start = listener_.CaptureSeconds(s.start);
      double to = start + s.signal.Seconds() + kMaxPathDelaySeconds;
      if (i + 1 < sent.size()) {
        to = std::min(to, listener_.CaptureSeconds(sent[i + 1].start) - kEarlySlackSeconds);
      }
      const double wait = flushed ? 0.0 : kDecoderLatencySeconds;
      if (listener_.HeardSeconds() < to + wait) break;
      if (s.whole) on_result_(listener_.Judge(s, start - kEarlySlackSeconds, to));
      ++done;
      log_.Forget(s.signal.number);
      listener_.KeepFrom(i + 1 < sent.size()
                             ? listener_.CaptureSeconds(sent[i + 1].start) - kShownBeforeSeconds
                             : to);
    }
    const bool all_judged = done == sent.size();
    // Between signals only the last moments are kept, for the start of the next one's picture.
    if (all_judged) listener_.KeepFrom(listener_.HeardSeconds() - kIdleKeptSeconds);
    return all_judged;
  }

 private:
  Listener& listener_;
  SendLog& log_;
  const std::function<void(CheckResult)>& on_result_;
};

}  // namespace

CheckOutcome RunCheck(const CheckPlan& plan, const std::function<void(CheckResult)>& on_result) {
  SendLog log;
  Listener listener(plan.spectrograms);
  Judging judging(listener, log, on_result);
  Sender sender(plan, log);
  const std::unique_ptr<CaptureDevice> capture =
      OpenCaptureDevice(plan.capture_device, kCaptureRate);
  CheckOutcome outcome;
  try {
    while (true) {
      const CaptureDevice::Block block = NextCapturedBlock(*capture, plan.capture_device);
      if (Interrupted()) {
        outcome.end = RunEnd::kInterrupted;
        break;
      }
      const bool first = !listener.Started();
      listener.Take(block);
      if (first) sender.Start();  // the capture runs before the first signal goes out
      if (!log.Finished()) {
        judging.JudgeReady(false);
        continue;
      }
      // Everything has been sent: once the capture has passed the last window, the decoder is
      // flushed and the rest judged.
      if (judging.JudgeReady(false)) break;
      const std::vector<SentSignal> left = log.Sent();
      const SentSignal& last = left.back();
      if (listener.HeardSeconds() >=
          listener.CaptureSeconds(last.start) + last.signal.Seconds() + kMaxPathDelaySeconds) {
        listener.Finish();
        judging.JudgeReady(true);
        break;
      }
    }
  } catch (const DeviceFailed& failure) {
    outcome.end = RunEnd::kFailed;
    // When the output had failed already, the capture's failure follows from the same cause.
    outcome.failure = log.Failure().value_or(failure.what());
  }
  sender.Stop();
  if (outcome.end != RunEnd::kFinished && listener.Started()) {
    listener.Finish();
    judging.JudgeReady(true);
  }
  if (const std::optional<std::string> failure = log.Failure();
      failure && outcome.end != RunEnd::kFailed) {
    outcome.end = RunEnd::kFailed;
    outcome.failure = *failure;
  }
  if (outcome.end == RunEnd::kFinished && Interrupted()) outcome.end = RunEnd::kInterrupted;
  return outcome;
}

}  // namespace lunt::cli
