// SPDX-License-Identifier: MIT
#include "sound_input.hpp"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "library_chatter.hpp"
#include "pcm_input.hpp"
#include "wav_stream.hpp"

namespace lunt::cli {
namespace {

// Opens an input as mono sound by the route its kind allows. OpenSoundInput hands a regular file
// straight to libsndfile; from anything else it reads the first bytes, streams a WAV of PCM or
// float samples, and copies other formats into an anonymous file for libsndfile. Bytes already
// read travel along in `first`, since a pipe cannot give them again. Each Read of LibsndfileInput
// decodes one block into a reused buffer and averages its channels.
constexpr std::size_t kBlockFrames = 4096;

struct SndfileCloser {
  void operator()(SNDFILE* file) const {
    const LibraryChatterSilenced quiet;
    sf_close(file);
  }
};

std::string WhyNotSound(int error) {
  if (error == SF_ERR_UNRECOGNISED_FORMAT) return "it is not in a sound format that can be read";
  return "it is damaged, or its encoding cannot be read";
}

// A file libsndfile reads in place: a regular file, or what a stream was taken into.
class LibsndfileInput : public SoundInput {
 public:
  explicit LibsndfileInput(std::unique_ptr<InputStream> input) : input_(std::move(input)) {
    {
      const LibraryChatterSilenced quiet;
      // SF_FALSE leaves the descriptor with input_: sf_close does not close it.
      file_.reset(sf_open_fd(input_->fd(), SFM_READ, &info_, SF_FALSE));
    }
    if (!file_) {
      throw UnreadableInput("cannot read " + input_->Name() +
                            " as sound: " + WhyNotSound(sf_error(nullptr)));
    }
    if (info_.channels < 1 || info_.samplerate < 1) {
      throw UnreadableInput("cannot read " + input_->Name() + ": no samples in it");
    }
    // Must precede the resize, which the header's channel count scales: the 64 channels allowed
    // make 262144 floats.
    CheckDeclaredFormat(input_->Name(), info_.samplerate, info_.channels);
    frames_.resize(kBlockFrames * static_cast<std::size_t>(info_.channels));
  }

  double Rate() const override { return info_.samplerate; }

  bool Read(std::vector<float>& block) override {
    sf_count_t n = 0;
    {
      const LibraryChatterSilenced quiet;
      n = sf_readf_float(file_.get(), frames_.data(), kBlockFrames);
    }
    // Checked before the block is used, so a read cut short by damage throws instead of passing as
    // the end of the input.
    if (sf_error(file_.get()) != SF_ERR_NO_ERROR) {
      throw UnreadableInput("cannot read " + input_->Name() +
                            " as sound: " + WhyNotSound(sf_error(file_.get())));
    }
    const auto channels = static_cast<std::size_t>(info_.channels);
    block.resize(static_cast<std::size_t>(std::max<sf_count_t>(n, 0)));
    for (std::size_t i = 0; i < block.size(); ++i) {
      double sum = 0;
      for (std::size_t c = 0; c < channels; ++c) sum += frames_[i * channels + c];
      // The mean, not the sum, keeps full scale at 1.0: channels of 0.5 and -0.1 give 0.2.
      block[i] = SanitisedSample(sum / static_cast<double>(channels));
    }
    // A short last block still returns true; the call after it finds nothing, empties `block` and
    // returns false.
    return n > 0;
  }

 private:
  // Declared before file_ and so destroyed after it: sf_close runs while the stream still exists.
  std::unique_ptr<InputStream> input_;
  SF_INFO info_{};
  std::unique_ptr<SNDFILE, SndfileCloser> file_;
  std::vector<float> frames_;
};

// A write may take only part of the bytes, so the span shrinks by what went out until it is empty;
// an interrupted write is tried again.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// The whole of a stream, `first` and the rest, in an anonymous file that can be read at any
// place: libsndfile's readers of most formats go back and forth, which a pipe cannot.
std::unique_ptr<InputStream> TakenInWhole(std::unique_ptr<InputStream> input,
                                          std::span<const std::uint8_t> first) {
  const int fd = ::memfd_create("lunt-tones input", MFD_CLOEXEC);
  if (fd < 0) {
    throw UnreadableInput("cannot read " + input->Name() + ": " + std::strerror(errno));
  }
  auto whole = std::make_unique<InputStream>(fd, input->Name());
  const auto refuse = [&](const std::string& why) {
    throw UnreadableInput("cannot read " + input->Name() + ": " + why);
  };
  if (!WriteAll(fd, first)) refuse(std::strerror(errno));
  std::size_t total = first.size();
  std::vector<std::uint8_t> piece(std::size_t{1} << 16);
  for (std::size_t n = 0; (n = input->ReadArrived(piece)) > 0;) {
    total += n;
    // Tested before the piece is written, with `first` counted in, so the anonymous file never
    // outgrows the limit; exactly 64 MB still passes.
    if (total > kLongestWholeInput) {
      refuse("more than " + std::to_string(kLongestWholeInput >> 20) +
             " MB of a format other than WAV PCM; give it as a file, or as WAV");
    }
    if (!WriteAll(fd, std::span(piece).first(n))) refuse(std::strerror(errno));
  }
  // The writes left the offset at the end, and libsndfile starts reading at the descriptor's
  // current place.
  if (::lseek(fd, 0, SEEK_SET) != 0) refuse(std::strerror(errno));
  return whole;
}

}  // namespace

std::unique_ptr<SoundInput> OpenSoundInput(std::unique_ptr<InputStream> input) {
  if (input->IsRegularFile()) return std::make_unique<LibsndfileInput>(std::move(input));
  std::vector<std::uint8_t> first(kWavSignatureBytes);
  // An input shorter than the signature shrinks `first` to what came, which then fails the
  // signature test.
  first.resize(input->ReadFull(first));
  if (HasWavSignature(first)) {
    // Reading the header appends to `first`, so when the encoding is not one to stream, the
    // fallback below still has every byte taken from the input.
    if (const auto header = ReadWavStreamHeader(*input, first)) {
      return OpenPcmStream(std::move(input), header->format, header->data_bytes);
    }
  }
  return std::make_unique<LibsndfileInput>(TakenInWhole(std::move(input), first));
}

}  // namespace lunt::cli
