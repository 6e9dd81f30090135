// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "commands.hpp"
#include "exit_status.hpp"
#include "keys.hpp"
#include "output_file.hpp"

namespace lunt::cli {

int ListKeys(const std::optional<std::string>& mode_text) {
  std::vector<std::int32_t> modes = {1, 2, 3, 4};
  if (mode_text) modes = {ParseMode(*mode_text)};
  std::string text = "mode\tkey\tcaption\thint\tsends\n";
  for (const std::int32_t mode : modes) {
    for (const KeyListing& k : KeysOfMode(mode)) {
      text += std::to_string(mode) + '\t' + k.name + '\t' + k.caption + '\t' + k.hint + '\t' +
              k.sends + '\n';
    }
  }
  WriteStandardOutput({text.begin(), text.end()});
  return kDone;
}

}  // namespace lunt::cli
