// SPDX-License-Identifier: MIT
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.hpp"
#include "exit_status.hpp"
#include "keys.hpp"
#include "output_file.hpp"

namespace lunt::cli {
namespace {

// Lists the keys of the chosen signalling modes on standard output, as tab-separated lines or as a
// JSON array. ListKeys settles the modes, then Tsv or Json builds the whole text in memory before
// it goes out in a single call.
std::string Tsv(const std::vector<std::int32_t>& modes) {
  std::string text = "mode\tkey\tcaption\thint\tsends\n";
  for (const std::int32_t mode : modes) {
    for (const KeyListing& k : KeysOfMode(mode)) {
      text += std::to_string(mode) + '\t' + k.name + '\t' + k.caption + '\t' + k.hint + '\t' +
              k.sends + '\n';
    }
  }
  return text;
}

std::string Json(const std::vector<std::int32_t>& modes) {
  // An array from the start: a default-made value is null, so a list without keys would print null
  // instead of [].
  nlohmann::json keys = nlohmann::json::array();
  for (const std::int32_t mode : modes) {
    for (const KeyListing& k : KeysOfMode(mode)) {
      nlohmann::json tones = nlohmann::json::array();
      for (const ToneSegment& s : k.segments)
        tones.push_back({{"hz", s.hz}, {"samples", s.samples}});
      keys.push_back({{"mode", ModeName(mode)},
                      {"key", k.name},
                      {"caption", k.caption},
                      {"hint", k.hint},
                      {"samples", k.Samples()},
                      {"tones", std::move(tones)}});
    }
  }
  return keys.dump(2) + '\n';
}

}  // namespace

int ListKeys(const ListRequest& request) {
  // Listed when the request names no mode; a named one replaces them all.
  std::vector<std::int32_t> modes = {1, 2, 3, 4};
  if (request.mode) modes = {ParseMode(*request.mode)};
  const std::string text = request.json ? Json(modes) : Tsv(modes);
  WriteStandardOutput({text.begin(), text.end()});
  return kDone;
}

}  // namespace lunt::cli
