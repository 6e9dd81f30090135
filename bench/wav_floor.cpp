// SPDX-License-Identifier: MIT
// The floor of a process that writes one key's WAV file: linked statically, no start-up work, a
// sine by recurrence into a 44-byte header and 12 000 samples (as `render lunt code:1`), written
// with one write. What lunt-tones spends above this is its own start-up.
//   wav_floor FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr int kSamples = 12000;
constexpr int kHeaderSize = 44;
// 2 cos(2π · 1071 / 8000): the recurrence s[n] = k s[n-1] - s[n-2] gives the sine.
constexpr double kTwoCos = 1.33319504553;
constexpr double kSinStep = 0.74541783;  // sin(2π · 1071 / 8000)
constexpr double kAmplitude = 16000;

std::uint8_t file[kHeaderSize + 2 * kSamples];

void Put(int at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutTag(int at, const char* tag) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(tag[i]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  PutTag(0, "RIFF");
  Put(4, 36 + 2 * kSamples, 4);
  PutTag(8, "WAVE");
  PutTag(12, "fmt ");
  Put(16, 16, 4);
  Put(20, 1, 2);
  Put(22, 1, 2);
  Put(24, 8000, 4);
  Put(28, 16000, 4);
  Put(32, 2, 2);
  Put(34, 16, 2);
  PutTag(36, "data");
  Put(40, 2 * kSamples, 4);
  double before = 0;
  double now = kSinStep * kAmplitude;
  for (int n = 0; n < kSamples; ++n) {
    Put(kHeaderSize + 2 * n, static_cast<std::uint16_t>(static_cast<std::int16_t>(now)), 2);
    const double next = kTwoCos * now - before;
    before = now;
    now = next;
  }
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  const bool written = ::write(fd, file, sizeof file) == static_cast<ssize_t>(sizeof file);
  return ::close(fd) == 0 && written ? 0 : 1;
}
