#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lunt {

// The samples as a WAV file image (PCM, 16-bit, mono, 8000 Hz), built by libsndfile in memory.
std::vector<std::uint8_t> WavImage(const std::vector<std::uint8_t>& pcm);

// Writes the bytes to `path` without ever leaving a partial file there: they go to a new
// temporary file beside it, which then replaces `path`. Throws std::runtime_error naming the
// path and the reason.
void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace lunt
