// SPDX-License-Identifier: MIT
#include "sound.hpp"

#include <algorithm>
#include <optional>
#include <span>

namespace lunt {
namespace {
using std::chrono::milliseconds;
constexpr milliseconds kStoppedDeviceGrace{1000};
// A wait that has lasted a chunk's playing time goes on in slices this long, with the pump run
// between them: a stop request made meanwhile is seen within one, well inside the 0.2 s a stop
// may take, and the window is served while a device is slow to signal.
constexpr milliseconds kOvertimeSlice{25};
// A device's signal for a chunk comes about a chunk's playing time after the one before, give or
// take its own scheduling: the first slice allows one slice more before it counts as overtime.
constexpr milliseconds kSignalJitter = kOvertimeSlice;
}  // namespace

WavePlayer::~WavePlayer() {
  if (open_) CloseWaveOut();
}

void WavePlayer::InitWaveFormat() {
  format_.wFormatTag = kWaveFormatPcm;
  format_.nChannels = 1;
  format_.nSamplesPerSec = 8000;
  format_.wBitsPerSample = 16;
  format_.nBlockAlign = static_cast<std::uint16_t>(format_.wBitsPerSample / 8 * format_.nChannels);
  format_.nAvgBytesPerSec = format_.nBlockAlign * format_.nSamplesPerSec;
  format_.cbSize = 0;
}

std::int32_t WavePlayer::OpenWaveOut(const MessagePump& pump) {
  open_stopped_ = false;
  if (playing_)
    return kWaveOutOpenFailed;  // the device in use by the playing stream stays as it is
  if (open_) CloseWaveOut();
  stop_requested_ = false;
  opening_ = true;
  const bool opened = pump ? device_.OpenUnless(format_,
                                                [&] {
                                                  pump();
                                                  return stop_requested_;
                                                })
                           : device_.Open(format_);
  opening_ = false;
  open_stopped_ = !opened && stop_requested_;
  stop_requested_ = false;
  if (!opened) return kWaveOutOpenFailed;
  open_ = true;
  PrepareBuffers();
  return kWaveOutOpened;
}

void WavePlayer::PrepareBuffers() {
  wave_buffer_size_ = 2048;
  // One block, left as allocated: a block of this size comes straight from the system, and a
  // page of it costs nothing until a chunk is copied into it, so that a short signal does not
  // pay for all 512 KB. Only the bytes a chunk was given are ever read.
  buffers_ = std::make_unique_for_overwrite<std::uint8_t[]>(kWaveHeaderCount * wave_buffer_size_);
  for (std::size_t i = 0; i < kWaveHeaderCount; ++i) {
    WaveHeader& header = headers_[i];
    header.dwBufferLength = wave_buffer_size_;
    header.data = std::span(buffers_.get() + i * wave_buffer_size_, wave_buffer_size_);
    header.dwFlags = 0;
    header.dwLoops = 1;
    header.done = false;
    device_.Prepare(header);
  }
}

milliseconds WavePlayer::ChunkTime() const {
  const auto bytes_per_second = std::max<std::uint32_t>(format_.nAvgBytesPerSec, 1);
  return milliseconds(wave_buffer_size_ * 1000 / bytes_per_second);
}

milliseconds WavePlayer::WaitBound() const {
  return ChunkTime() + kStoppedDeviceGrace;
}

WavePlayer::Waited WavePlayer::WaitForDevice(const MessagePump& pump) {
  // Without a pump nothing can ask for a stop meanwhile: the whole bound is one wait.
  milliseconds slice = pump ? ChunkTime() + kSignalJitter : WaitBound();
  milliseconds waited{0};
  for (;;) {
    if (device_.WaitEvent(slice)) return Waited::kSignalled;
    if (device_.LastProblem() != DeviceProblem::kNone) return Waited::kFailed;
    waited += slice;
    if (pump) pump();
    if (stop_requested_) return Waited::kStopRequested;
    const milliseconds left = std::max(WaitBound() - waited, device_.PlayOutLeft());
    if (left <= milliseconds{0}) {
      device_.StoppedSignalling();
      return Waited::kFailed;
    }
    slice = std::min(left, kOvertimeSlice);
  }
}

PlayResult WavePlayer::StopPlayback(MemoryStream& stream) {
  device_.StopAtOnce();
  playing_ = false;
  stop_requested_ = false;
  stream.SeekStart();
  return PlayResult::kStopped;
}

PlayResult WavePlayer::AbortPlayback(MemoryStream& stream) {
  device_.Reset();
  playing_ = false;
  stream.SeekStart();
  return PlayResult::kDeviceFailed;
}

std::optional<PlayResult> WavePlayer::EndAfter(Waited waited, MemoryStream& stream) {
  switch (waited) {
    case Waited::kSignalled:
      break;
    case Waited::kFailed:
      return AbortPlayback(stream);
    case Waited::kStopRequested:
      return StopPlayback(stream);
  }
  return std::nullopt;
}

PlayResult WavePlayer::PlayStream(MemoryStream& stream, const MessagePump& pump) {
  if (playing_) return PlayResult::kBusy;
  if (!open_) {
    stream.SeekStart();
    return PlayResult::kNotOpen;
  }
  playing_ = true;
  stop_requested_ = false;
  stream.SeekStart();
  std::size_t i = 0;
  WaveHeader* last = nullptr;
  for (;;) {
    const std::int64_t remaining = stream.Size() - stream.Position();
    const auto chunk = static_cast<std::uint32_t>(
        std::min<std::int64_t>(wave_buffer_size_, std::max<std::int64_t>(remaining, 0)));
    WaveHeader& header = headers_[i];
    stream.Read(std::span(header.data).first(chunk));
    const bool at_end = stream.Position() == stream.Size();
    header.dwBufferLength = chunk;
    header.done = false;
    if (!device_.Write(header)) return AbortPlayback(stream);
    last = &header;
    if (const auto ended = EndAfter(WaitForDevice(pump), stream)) return *ended;
    i = (i + 1) % kWaveHeaderCount;
    if (pump) pump();
    if (stop_requested_) return StopPlayback(stream);
    if (at_end) break;
  }
  // The wait above returned when the next-to-last chunk finished; the last one is still playing.
  // Stay until it is done, so that closing the device does not cut it off.
  while (!last->done) {
    if (const auto ended = EndAfter(WaitForDevice(pump), stream)) return *ended;
  }
  playing_ = false;
  stream.SeekStart();
  return PlayResult::kPlayed;
}

void WavePlayer::CloseWaveOut() {
  if (!open_ || playing_) return;
  device_.Reset();
  device_.Close();
  open_ = false;
  FreeBuffers();
}

void WavePlayer::FreeBuffers() {
  for (WaveHeader& header : headers_) {
    header.data = {};
    header.prepared = false;
  }
  buffers_.reset();
}

}  // namespace lunt
