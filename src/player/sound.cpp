// SPDX-License-Identifier: MIT
#include "sound.hpp"

#include <algorithm>
#include <span>

namespace lunt {
namespace {
constexpr std::chrono::milliseconds kStoppedDeviceGrace{1000};
}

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

std::int32_t WavePlayer::OpenWaveOut() {
  if (playing_) return kOpenFailed;  // the device in use by the playing stream stays as it is
  if (open_) CloseWaveOut();
  if (!device_.Open(format_)) return kOpenFailed;
  open_ = true;
  PrepareBuffers();
  return kOpenOk;
}

void WavePlayer::PrepareBuffers() {
  wave_buffer_size_ = 2048;
  for (WaveHeader& header : headers_) {
    header.dwBufferLength = wave_buffer_size_;
    header.data.assign(wave_buffer_size_, 0);
    header.dwFlags = 0;
    header.dwLoops = 1;
    header.done = false;
    device_.Prepare(header);
  }
}

std::chrono::milliseconds WavePlayer::WaitBound() const {
  const auto bytes_per_second = std::max<std::uint32_t>(format_.nAvgBytesPerSec, 1);
  return std::chrono::milliseconds(wave_buffer_size_ * 1000 / bytes_per_second) +
         kStoppedDeviceGrace;
}

bool WavePlayer::WaitForDevice() {
  return device_.WaitEvent(WaitBound());
}

PlayResult WavePlayer::StopPlayback(MemoryStream& stream) {
  device_.Reset();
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
    if (!WaitForDevice()) return AbortPlayback(stream);
    i = (i + 1) % kWaveHeaderCount;
    if (pump) pump();
    if (stop_requested_) return StopPlayback(stream);
    if (at_end) break;
  }
  // The wait above returned when the next-to-last chunk finished; the last one is still playing.
  // Stay until it is done, so that closing the device does not cut it off.
  while (!last->done) {
    if (!WaitForDevice()) return AbortPlayback(stream);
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
    header.data.clear();
    header.data.shrink_to_fit();
    header.prepared = false;
  }
}

}  // namespace lunt
