// SPDX-License-Identifier: MIT
#pragma once

#include <QMenu>
#include <QSettings>
#include <functional>
#include <optional>
#include <string>

#include "alsa_wave_out.hpp"

namespace lunt::ui {

// Which ALSA output the window plays on: the one named on the command line, else the one chosen
// before (remembered in the settings), else "default". The window's context menu lists the
// playback devices with the current one checked, and a way back to "default".
class DeviceChoice {
 public:
  DeviceChoice(AlsaWaveOut& device, QSettings& settings,
               const std::optional<std::string>& command_line);

  const std::string& Current() const { return device_.PcmName(); }
  // Plays on `name` from the next signal on, and remembers it.
  void Choose(const std::string& name);
  // Back to "default", and nothing remembered.
  void Reset();
  // Where a choice that could not be remembered is told: the text for the person, and the
  // details (the settings file).
  using Report = std::function<void(const std::string& text, const std::string& details)>;
  void SetReport(Report report) { report_ = std::move(report); }
  // The menu, owned by `parent`; its actions carry the device names in their data.
  QMenu* BuildMenu(QWidget* parent);

 private:
  // Writes the settings out, and reports it when they could not be (a read-only file or disk,
  // a folder in the file's place).
  void Save();

  AlsaWaveOut& device_;
  QSettings& settings_;
  Report report_;
};

}  // namespace lunt::ui
