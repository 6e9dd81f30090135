// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Every test process gets a home and config folders of its own, made fresh and removed at the
// end, whatever HOME says (unset, or a folder nobody may write, as package builders run): the
// audio library's cookie and the window's settings never touch the user's files.
namespace lunt::test {

class PrivateHome {
 public:
  PrivateHome()
      : dir_(std::filesystem::temp_directory_path() /
             ("lunt-test-home-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / ".config");
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir_ / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / ".local/share").c_str(), 1);
  }
  ~PrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

 private:
  std::filesystem::path dir_;
};

}  // namespace lunt::test
