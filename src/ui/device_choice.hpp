// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform_wave_out.hpp"

namespace lunt::ui {

// Where the window keeps the device chosen in an earlier run (the host's settings store).
class RememberedDevice {
 public:
  virtual ~RememberedDevice() = default;
  virtual std::optional<std::string> Load() const = 0;
  // None when it is kept; otherwise why not, for stderr (a read-only settings file or disk, a
  // folder in the file's place, a registry that refuses).
  [[nodiscard]] virtual std::optional<std::string> Save(const std::string& name) = 0;
  [[nodiscard]] virtual std::optional<std::string> Forget() = 0;
};

// The device menu of the window's background as the host shows it: a title, the playback
// devices with the current one checked, and a way back to "default".
struct DeviceMenuModel {
  struct Entry {
    std::string name;   // what choosing it plays on
    std::string label;  // the name, and its description where it has one
    bool checked = false;
  };
  std::string title;
  std::vector<Entry> devices;
  std::string reset_label;
};

// Which output the window plays on: the one named on the command line, else the one chosen
// before (remembered), else "default". A choice that cannot be remembered still holds until the
// program ends, and is reported.
class DeviceChoice {
 public:
  DeviceChoice(PlatformWaveOut& device, RememberedDevice& memory,
               const std::optional<std::string>& command_line);

  std::string Current() const { return device_.DeviceName(); }
  // Plays on `name` from the next signal on, and remembers it.
  void Choose(const std::string& name);
  // Back to "default", and nothing remembered.
  void Reset();
  DeviceMenuModel Menu() const;
  // Called after every choice (and reset), with whether it was remembered; one that was not is
  // also reported on stderr.
  void OnChosen(std::function<void(bool remembered)> chosen) { chosen_ = std::move(chosen); }

  static constexpr const char* kDefault = "default";

 private:
  void Tell(const std::optional<std::string>& why_not);

  PlatformWaveOut& device_;
  RememberedDevice& memory_;
  std::function<void(bool remembered)> chosen_;
};

}  // namespace lunt::ui
