// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

// The commands of lunt-tones. Each returns its exit status or throws: std::invalid_argument for
// bad input, OutputFailed or DeviceFailed for a failure (see exit_status.hpp).
namespace lunt::cli {

int ListKeys(const std::optional<std::string>& mode);

struct RenderRequest {
  std::string mode;
  std::string key;
  std::optional<std::string> output;  // none or "-": standard output
  bool raw = false;
};
int RenderKeyToOutput(const RenderRequest& request);

int PlayKey(const std::string& mode, const std::string& key, const std::string& device);

}  // namespace lunt::cli
