// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "memory_stream.hpp"
#include "wave_out_device.hpp"

namespace lunt {

// The results of OpenWaveOut.
inline constexpr std::int32_t kWaveOutOpened = 0;
inline constexpr std::int32_t kWaveOutOpenFailed = -2;
inline constexpr std::size_t kWaveHeaderCount = 256;

enum class PlayResult {
  kPlayed,        // every byte of the stream was played
  kNotOpen,       // the device was not open: nothing submitted, nothing waited for
  kDeviceFailed,  // the device refused a buffer or stopped signalling; playback was cut off
  kBusy,          // called while a stream was playing (from the message pump): nothing changed
  kStopped,       // RequestStop was called (from the message pump): the device was reset
};

// The wave output player: one device, opened and closed for every request, fed in chunks of
// WaveBufferSize bytes through a ring of prepared buffers, with at most two chunks at the device.
class WavePlayer {
 public:
  using MessagePump = std::function<void()>;

  explicit WavePlayer(WaveOutDevice& device) : device_(device) {}
  WavePlayer(const WavePlayer&) = delete;
  WavePlayer& operator=(const WavePlayer&) = delete;
  ~WavePlayer();

  void InitWaveFormat();
  // 0 when the device is open and the buffers are prepared, -2 when the open failed. With a
  // pump, it runs while a slow device opens, and a stop requested meanwhile gives the open up
  // (-2, with OpenStopped() true).
  std::int32_t OpenWaveOut(const MessagePump& pump = {});
  bool OpenStopped() const { return open_stopped_; }
  // Plays the stream from its start to its end, running `pump` after every chunk, and also while
  // a wait for the device lasts longer than a chunk's playing time. Returns once the last chunk
  // has finished playing. The stream is left at its start.
  PlayResult PlayStream(MemoryStream& stream, const MessagePump& pump = {});
  void CloseWaveOut();
  // Asks the playing stream to stop at once (e.g. on Ctrl-C): the device is reset as the pump
  // returns, whether a chunk is being handed over or the end of the signal is playing out.
  // Called from the message pump. No effect when nothing plays.
  void RequestStop() { stop_requested_ = playing_ || opening_; }

  bool Playing() const { return playing_; }
  const WaveOutDevice& Device() const { return device_; }
  bool IsOpen() const { return open_; }
  const WaveFormat& Format() const { return format_; }
  std::uint32_t WaveBufferSize() const { return wave_buffer_size_; }
  const std::array<WaveHeader, kWaveHeaderCount>& WaveHeaders() const { return headers_; }

  // How long a wait for a finished buffer may take before the device counts as stopped: the
  // playing time of a full chunk and one second beyond it (longer while the device plays out the
  // end of the signal, see WaveOutDevice::PlayOutLeft).
  std::chrono::milliseconds WaitBound() const;

 private:
  enum class Waited { kSignalled, kFailed, kStopRequested };

  void PrepareBuffers();
  void FreeBuffers();
  std::chrono::milliseconds ChunkTime() const;
  Waited WaitForDevice(const MessagePump& pump);
  // How the request ends after such a wait (stopped or failed); none: it goes on.
  std::optional<PlayResult> EndAfter(Waited waited, MemoryStream& stream);
  PlayResult AbortPlayback(MemoryStream& stream);
  PlayResult StopPlayback(MemoryStream& stream);

  WaveOutDevice& device_;
  WaveFormat format_{};
  std::array<WaveHeader, kWaveHeaderCount> headers_{};
  std::unique_ptr<std::uint8_t[]> buffers_;  // the headers' buffers, one after the other
  std::uint32_t wave_buffer_size_ = 2048;
  bool open_ = false;
  bool playing_ = false;
  bool stop_requested_ = false;
  bool opening_ = false;
  bool open_stopped_ = false;
};

}  // namespace lunt
