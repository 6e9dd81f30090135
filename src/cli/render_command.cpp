// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "commands.hpp"
#include "exit_status.hpp"
#include "output_file.hpp"
#include "quoted.hpp"
#include "render.hpp"
#include "utf8_path.hpp"
#include "wav_writer.hpp"

namespace lunt::cli {
namespace {

namespace fs = std::filesystem;

// The size test comes first: with a suffix longer than the string the unsigned subtraction would
// wrap. Case counts, so "a.RAW" does not end with ".raw".
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "code:1" -> "code_1": the key's name as a file name.
std::string FileNameOf(const std::string& key_name) {
  // Windows allows no colon in a file name. Names within a mode must still differ after the
  // replacement, or two keys would share one file.
  std::string name = key_name;
  std::replace(name.begin(), name.end(), ':', '_');
  return name + ".wav";
}

int RenderOne(const RenderRequest& request) {
  if (request.folder)
    throw std::invalid_argument("-d FOLDER is for 'render all' and 'render MODE all'");
  if (!request.key) throw std::invalid_argument("render needs MODE KEY, or 'all' (see --help)");
  const std::int32_t mode = ParseMode(request.mode);
  const Key key = ParseKey(*request.key, mode);
  // No -o and "-o -" both mean standard output. The path is then empty, which is why the check for
  // an empty name looks at to_stdout first.
  const bool to_stdout = !request.output || *request.output == "-";
  const std::string path = to_stdout ? std::string() : *request.output;
  if (!to_stdout && path.empty()) throw BadOutputPath("the output file name (-o) is empty");
  // The file name can choose the format: "tone.pcm" gets bare samples without --raw, "tone.wav" or
  // "tone" a WAV. On standard output only --raw does.
  const bool raw = request.raw || EndsWith(path, ".raw") || EndsWith(path, ".pcm");
  const OutputKind kind = raw ? OutputKind::kRawSamples : OutputKind::kBinaryWav;
  if (to_stdout) RefuseWavOnTerminal(STDOUT_FILENO, kind, "a terminal");
  const std::vector<std::uint8_t> pcm = RenderKey(mode, key, request.shaping.Shaping());
  const std::vector<std::uint8_t> bytes = raw ? pcm : WavImage(pcm);
  if (to_stdout) {
    WriteStandardOutput(bytes);
  } else {
    WriteOutputFile(path, bytes, kind);
  }
  return kDone;
}

// Every key of the modes as FOLDER/<mode>/<key>.wav, each file as `render -o` writes it.
int RenderAll(const RenderRequest& request, const std::vector<std::int32_t>& modes) {
  if (!request.folder || request.folder->empty()) {
    throw std::invalid_argument("rendering all keys needs -d FOLDER");
  }
  if (request.output) throw std::invalid_argument("-o is for one key; all keys go to -d FOLDER");
  if (request.raw) throw std::invalid_argument("--raw is for one key; all keys are WAV files");
  RefuseDeviceNames(*request.folder);
  const fs::path folder = PathFromUtf8(*request.folder);
  std::error_code ec;
  // A folder that does not exist yet passes here, as create_directories makes it below. Only an
  // existing path of another kind is refused, before any key is rendered.
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
    throw BadOutputPath(QuotedPath(*request.folder) + " is not a folder");
  }
  const SignalShaping shaping = request.shaping.Shaping();
  // One batch spans all modes. Write may leave a file waiting for its final name, so Finish has to
  // run before success is returned.
  OutputBatch files;
  for (const std::int32_t mode : modes) {
    const fs::path mode_folder = folder / ModeName(mode);
    fs::create_directories(mode_folder, ec);
    // A folder left by an earlier run is no error: create_directories then leaves ec clear.
    if (ec) {
      throw OutputFailed("cannot make the folder " + QuotedPath(Utf8FromPath(mode_folder)) + ": " +
                         ec.message());
    }
    for (const KeyListing& k : KeysOfMode(mode)) {
      const std::vector<std::uint8_t> wav = WavImage(RenderKey(mode, k.key, shaping));
      files.Write(Utf8FromPath(mode_folder / FileNameOf(k.name)), wav, OutputKind::kBinaryWav);
    }
  }
  // The entries of the folders made for the modes, and of the folder itself.
  files.NoteFolder(Utf8FromPath(folder));
  // A bare name such as "out" has no parent path, and its entry is in the current folder; for
  // "a/out" the folder noted is "a".
  files.NoteFolder(folder.has_parent_path() ? Utf8FromPath(folder.parent_path()) : ".");
  files.Finish();
  return kDone;
}

}  // namespace

int RenderKeys(const RenderRequest& request) {
  // "all" is tested in both places before ParseMode or ParseKey could take it for a mode or a key.
  // "render all" covers modes 1 to 4, "render 2 all" only mode 2.
  if (request.mode == "all") {
    if (request.key) throw std::invalid_argument("'render all' takes no KEY");
    return RenderAll(request, {1, 2, 3, 4});
  }
  if (request.key && *request.key == "all") return RenderAll(request, {ParseMode(request.mode)});
  return RenderOne(request);
}

}  // namespace lunt::cli
