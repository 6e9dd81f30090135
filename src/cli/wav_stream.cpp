// SPDX-License-Identifier: MIT
#include "wav_stream.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "sound_input.hpp"

namespace lunt::cli {
namespace {

using Encoding = PcmFormat::Encoding;

// The format tags of the WAV encodings read as a stream.
constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
// With this tag the actual encoding stands in the first two bytes of the sub-format.
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// The plain "fmt " chunk, and the extensible one whose sub-format names the encoding.
constexpr std::uint32_t kFmtBytes = 16;
constexpr std::uint32_t kExtensibleFmtBytes = 40;
// A "fmt " chunk is 16 to 40 bytes in every variant; more is not a header but damage.
constexpr std::uint32_t kLongestFmtBytes = 1024;
// The chunks before the samples (text, cue points) are small; a header that runs on longer is
// damaged, and is not read without end into memory.
constexpr std::size_t kLongestHeaderBytes = 1 << 20;
// The sizes a "data" chunk has when the writer did not know the length: to the end.
constexpr std::uint32_t kUnknownSizes[] = {0, 0xFFFFFFFF};
// The last 14 bytes of the sub-format GUID of every extensible encoding with a format tag.
constexpr std::array<std::uint8_t, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Put together byte by byte, so the host's byte order and alignment do not matter: 0x40, 0x1F
// gives 0x1F40, 8000.
std::uint16_t U16(std::span<const std::uint8_t> at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Each byte is widened before its shift, as a top byte of 0x80 or more would not fit a signed int.
std::uint32_t U32(std::span<const std::uint8_t> at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// `at` must be at least as long as `tag`; its length is not checked here.
bool IsTag(std::span<const std::uint8_t> at, std::string_view tag) {
  return std::equal(tag.begin(), tag.end(), at.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

[[noreturn]] void Malformed(const InputStream& input, const std::string& why) {
  throw UnreadableInput("cannot read " + input.Name() + " as sound: the WAV header is damaged (" +
                        why + ")");
}

// Appends `count` bytes of the input to `consumed` and returns them.
std::span<const std::uint8_t> Take(InputStream& input, std::vector<std::uint8_t>& consumed,
                                   std::size_t count, const char* what) {
  // `consumed` holds the signature and all earlier chunks, so this limits the header as a whole.
  // It comes before the resize, so a damaged size near 4 GB allocates nothing.
  if (consumed.size() + count > kLongestHeaderBytes) {
    Malformed(input, "no samples within its first megabyte");
  }
  const std::size_t at = consumed.size();
  consumed.resize(at + count);
  const std::size_t got = input.ReadFull(std::span(consumed).subspan(at));
  if (got < count) Malformed(input, std::string("it ends within ") + what);
  // The span points into `consumed`, which the next Take may reallocate: use it before calling
  // again.
  return std::span<const std::uint8_t>(consumed).subspan(at);
}

// Only exact pairs of tag and width match; 12-bit PCM, for one, gives none, as does an unknown
// tag.
std::optional<Encoding> EncodingOf(std::uint16_t tag, std::uint16_t bits) {
  if (tag == kTagPcm) {
    switch (bits) {
      case 8:
        return Encoding::kUnsigned8;
      case 16:
        return Encoding::kSigned16;
      case 24:
        return Encoding::kSigned24;
      case 32:
        return Encoding::kSigned32;
      default:
        return std::nullopt;
    }
  }
  if (tag == kTagFloat && bits == 32) return Encoding::kFloat32;
  if (tag == kTagFloat && bits == 64) return Encoding::kFloat64;
  return std::nullopt;
}

// The format a "fmt " chunk describes; none when it is not read as a stream.
std::optional<PcmFormat> FormatOf(const InputStream& input, std::span<const std::uint8_t> fmt) {
  // The fixed offsets up to byte 15 rely on ReadWavStreamHeader having refused chunks under 16
  // bytes.
  std::uint16_t tag = U16(fmt.subspan(0));
  const std::uint16_t channels = U16(fmt.subspan(2));
  const std::uint32_t rate = U32(fmt.subspan(4));
  const std::uint16_t block_align = U16(fmt.subspan(12));
  const std::uint16_t bits = U16(fmt.subspan(14));
  // Zero channels would make FrameBytes zero, and MixFrames divides by both.
  if (channels == 0 || rate == 0) Malformed(input, "no channels or no rate");
  CheckDeclaredFormat(input.Name(), rate, channels);
  if (tag == kTagExtensible) {
    if (fmt.size() < kExtensibleFmtBytes) Malformed(input, "a short extensible format");
    // The sub-format takes bytes 24 to 39: two of format tag, then the 14 compared here. With
    // another tail the first two bytes are no format tag.
    const auto sub = fmt.subspan(24, 16);
    if (!std::equal(kSubFormatTail.begin(), kSubFormatTail.end(), sub.begin() + 2)) {
      return std::nullopt;
    }
    tag = U16(sub);
  }
  const std::optional<Encoding> encoding = EncodingOf(tag, bits);
  if (!encoding) return std::nullopt;
  PcmFormat format{*encoding, channels, static_cast<double>(rate)};
  // Compared only once the encoding is known, since the frame size follows from it: 16-bit stereo
  // must declare 4. MixFrames steps by the computed size, so a differing one would misplace
  // samples.
  if (block_align != format.FrameBytes()) Malformed(input, "frames of the wrong size");
  return format;
}

// Integers are divided by the size of their most negative value, so they span -1.0 to just under
// 1.0. `at` must have SampleBytes() readable bytes.
double SampleAt(Encoding encoding, const std::uint8_t* at) {
  switch (encoding) {
    case Encoding::kUnsigned8:
      // 8-bit samples are unsigned with silence at 128: 0 gives -1.0, 255 about 0.992.
      return (at[0] - 128) / 128.0;
    case Encoding::kSigned16:
      return static_cast<std::int16_t>(at[0] | (at[1] << 8)) / 32768.0;
    case Encoding::kSigned24: {
      // The three bytes fill the top of a 32-bit word, which puts their sign bit in its place and
      // lets the 32-bit divisor serve: 00 00 80 becomes 0x80000000, -1.0.
      const auto u = static_cast<std::uint32_t>(at[0] << 8 | at[1] << 16 | at[2] << 24);
      return static_cast<std::int32_t>(u) / 2147483648.0;
    }
    case Encoding::kSigned32:
      return static_cast<std::int32_t>(U32({at, 4})) / 2147483648.0;
    case Encoding::kFloat32:
      // The bits are taken as they are, so a NaN or a value beyond full scale can come out;
      // MixFrames passes the mean through SanitisedSample.
      return static_cast<double>(std::bit_cast<float>(U32({at, 4})));
    case Encoding::kFloat64: {
      const std::uint64_t low = U32({at, 4});
      const std::uint64_t high = U32({at + 4, 4});
      return std::bit_cast<double>(low | (high << 32));
    }
  }
  return 0;
}

}  // namespace

// 24-bit samples are packed in three bytes, without a fourth to pad them.
std::size_t PcmFormat::SampleBytes() const {
  switch (encoding) {
    case Encoding::kUnsigned8:
      return 1;
    case Encoding::kSigned16:
      return 2;
    case Encoding::kSigned24:
      return 3;
    case Encoding::kSigned32:
      return 4;
    case Encoding::kFloat32:
      return 4;
    case Encoding::kFloat64:
      return 8;
  }
  return 2;
}

bool HasWavSignature(std::span<const std::uint8_t> first) {
  // The length test comes first because IsTag does not check it. Bytes 4 to 7, the RIFF size, are
  // not looked at.
  return first.size() >= kWavSignatureBytes && IsTag(first, "RIFF") &&
         IsTag(first.subspan(8), "WAVE");
}

// Expects `input` to stand just past the signature already in `consumed`. Chunks other than the
// format and the samples are taken and skipped; the loop ends at "data", at an encoding not
// streamed, or by a throw, at the latest when Take reaches its limit.
std::optional<WavStreamHeader> ReadWavStreamHeader(InputStream& input,
                                                   std::vector<std::uint8_t>& consumed) {
  std::optional<PcmFormat> format;
  bool have_format = false;
  for (;;) {
    const auto chunk = Take(input, consumed, 8, "a chunk's header");
    const bool is_fmt = IsTag(chunk, "fmt ");
    const bool is_data = IsTag(chunk, "data");
    const std::uint32_t size = U32(chunk.subspan(4));
    if (is_data) {
      if (!have_format) Malformed(input, "samples before their format");
      WavStreamHeader header{*format, size};
      // Both placeholder sizes clear data_bytes, so a "data" chunk of size 0 means samples to the
      // end of the stream, not none.
      if (std::find(std::begin(kUnknownSizes), std::end(kUnknownSizes), size) !=
          std::end(kUnknownSizes)) {
        header.data_bytes.reset();
      }
      // Nothing of the chunk's body has been read, so the next byte of `input` is the first
      // sample's.
      return header;
    }
    // Tested before the body is taken, so FormatOf gets its 16 bytes at least.
    if (is_fmt && (size < kFmtBytes || size > kLongestFmtBytes)) {
      Malformed(input, "a format of " + std::to_string(size) + " bytes");
    }
    // Chunks are padded to an even size.
    const auto body = Take(input, consumed, std::size_t{size} + (size & 1U), "a chunk");
    if (is_fmt) {
      // The padding byte was read to reach the next chunk but is no part of the format: of a
      // 17-byte chunk, 18 are taken and 17 passed on.
      format = FormatOf(input, body.first(size));
      if (!format) return std::nullopt;
      have_format = true;
    }
  }
}

void MixFrames(const PcmFormat& format, std::span<const std::uint8_t> frames,
               std::vector<float>& samples) {
  const std::size_t frame_bytes = format.FrameBytes();
  const std::size_t sample_bytes = format.SampleBytes();
  // The buffer is resized to one sample a frame: 4096 bytes of 16-bit stereo give 1024.
  samples.resize(frames.size() / frame_bytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint8_t* frame = frames.data() + i * frame_bytes;
    double sum = 0;
    for (int c = 0; c < format.channels; ++c) {
      sum += SampleAt(format.encoding, frame + static_cast<std::size_t>(c) * sample_bytes);
    }
    // Sanitised after mixing, so a NaN in one channel makes the whole frame's mean NaN, and the
    // frame silent.
    samples[i] = SanitisedSample(sum / format.channels);
  }
}

}  // namespace lunt::cli
