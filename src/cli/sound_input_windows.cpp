// SPDX-License-Identifier: MIT
// Sound files on Windows: WAV of PCM or float samples, read by our own reader (there is no
// libsndfile for this build), from a file or a pipe alike.
#include <cstdint>
#include <vector>

#include "pcm_input.hpp"
#include "sound_input.hpp"
#include "wav_stream.hpp"

namespace lunt::cli {

std::unique_ptr<SoundInput> OpenSoundInput(std::unique_ptr<InputStream> input) {
  std::vector<std::uint8_t> first(kWavSignatureBytes);
  first.resize(input->ReadFull(first));
  if (!HasWavSignature(first)) {
    throw UnreadableInput("cannot read " + input->Name() +
                          " as sound: it is not a WAV file (this build reads WAV and --raw)");
  }
  const auto header = ReadWavStreamHeader(*input, first);
  if (!header) {
    throw UnreadableInput("cannot read " + input->Name() +
                          " as sound: its encoding is not PCM or float samples, the ones this "
                          "build reads");
  }
  return OpenPcmStream(std::move(input), header->format, header->data_bytes);
}

}  // namespace lunt::cli
