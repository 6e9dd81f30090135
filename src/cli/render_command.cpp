// SPDX-License-Identifier: MIT
#include <unistd.h>

#include "commands.hpp"
#include "exit_status.hpp"
#include "output_file.hpp"
#include "render.hpp"
#include "wav_writer.hpp"

namespace lunt::cli {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int RenderKeyToOutput(const RenderRequest& request) {
  const std::int32_t mode = ParseMode(request.mode);
  const Key key = ParseKey(request.key, mode);
  const bool to_stdout = !request.output || *request.output == "-";
  const std::string path = to_stdout ? std::string() : *request.output;
  if (!to_stdout && path.empty()) throw BadOutputPath("the output file name (-o) is empty");
  const bool raw = request.raw || EndsWith(path, ".raw") || EndsWith(path, ".pcm");
  if (to_stdout && !raw && ::isatty(STDOUT_FILENO)) {
    throw BadOutputPath("will not write a WAV file to a terminal: give -o FILE or redirect");
  }
  const std::vector<std::uint8_t> pcm = RenderKey(mode, key);
  const std::vector<std::uint8_t> bytes = raw ? pcm : WavImage(pcm);
  if (to_stdout) {
    WriteStandardOutput(bytes);
  } else {
    WriteOutputFile(path, bytes, raw ? OutputKind::kRawSamples : OutputKind::kBinaryWav);
  }
  return kDone;
}

}  // namespace lunt::cli
