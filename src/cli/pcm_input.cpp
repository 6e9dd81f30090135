// SPDX-License-Identifier: MIT
// What every platform reads alike: samples as they arrive, and the checks of their format.
#include "pcm_input.hpp"

#include <algorithm>
#include <cmath>

namespace lunt::cli {
namespace {

// Bytes a stream is read in, at most: all that its pipe holds, so that a read empties the pipe
// and its writer is woken once per pipe-full rather than once per block (a read returns what
// has arrived, so this adds no wait).
constexpr std::size_t kStreamReadBytes = kPipeBytes;
// A sample far beyond full scale is damage; held there, the sums of the spectra stay finite.
constexpr double kLoudestSample = 16.0;

// Frames read as they arrive: headerless samples, or the samples of a WAV stream.
class PcmStreamInput : public SoundInput {
 public:
  PcmStreamInput(std::unique_ptr<InputStream> input, const PcmFormat& format,
                 std::optional<std::uint64_t> data_bytes)
      : input_(std::move(input)),
        format_(format),
        left_(data_bytes),
        bytes_(std::max(kStreamReadBytes, format.FrameBytes())) {}

  double Rate() const override { return format_.rate; }

  bool Read(std::vector<float>& block) override {
    std::size_t want = bytes_.size() - carried_;
    if (left_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *left_));
    const std::size_t n =
        want == 0 ? 0 : input_->ReadArrived(std::span(bytes_).subspan(carried_, want));
    if (n == 0) {  // the end; a last incomplete frame is not a sample
      block.clear();
      return false;
    }
    if (left_) *left_ -= n;
    const std::size_t have = carried_ + n;
    const std::size_t whole = have - have % format_.FrameBytes();
    MixFrames(format_, std::span(bytes_).first(whole), block);
    // A frame split across two reads waits for the rest.
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(whole),
              bytes_.begin() + static_cast<std::ptrdiff_t>(have), bytes_.begin());
    carried_ = have - whole;
    return true;
  }

 private:
  std::unique_ptr<InputStream> input_;
  PcmFormat format_;
  std::optional<std::uint64_t> left_;  // of the samples, when the header tells
  std::vector<std::uint8_t> bytes_;
  std::size_t carried_ = 0;
};

}  // namespace

std::unique_ptr<SoundInput> OpenPcmStream(std::unique_ptr<InputStream> input,
                                          const PcmFormat& format,
                                          std::optional<std::uint64_t> data_bytes) {
  return std::make_unique<PcmStreamInput>(std::move(input), format, data_bytes);
}

float SanitisedSample(double v) {
  if (!std::isfinite(v)) return 0.0f;  // not a number: taken as silence
  return static_cast<float>(std::clamp(v, -kLoudestSample, kLoudestSample));
}

void CheckDeclaredFormat(const std::string& name, double rate, int channels) {
  if (rate > kHighestRate) {
    throw UnreadableInput("cannot read " + name + ": it declares " +
                          std::to_string(static_cast<long long>(rate)) +
                          " samples a second, beyond any recording (at most " +
                          std::to_string(static_cast<int>(kHighestRate)) + ")");
  }
  if (channels > kMostChannels) {
    throw UnreadableInput("cannot read " + name + ": it declares " + std::to_string(channels) +
                          " channels, beyond any recording (at most " +
                          std::to_string(kMostChannels) + ")");
  }
}

std::unique_ptr<SoundInput> OpenSoundFile(const std::string& path) {
  return OpenSoundInput(std::make_unique<InputStream>(path));
}

std::unique_ptr<SoundInput> OpenRawSamples(const std::string& path, double rate) {
  return OpenRawSamples(std::make_unique<InputStream>(path), rate);
}

std::unique_ptr<SoundInput> OpenRawSamples(std::unique_ptr<InputStream> input, double rate) {
  return OpenPcmStream(std::move(input), PcmFormat{PcmFormat::Encoding::kSigned16, 1, rate},
                       std::nullopt);
}

}  // namespace lunt::cli
