// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lunt {

// A waveOut (or waveIn) device's names: the whole name the system shows for its audio endpoint
// ("Lautsprecher (Realtek High Definition Audio)"), and the name in its device record, which
// stops at 31 characters. They are the same where there is no endpoint to ask.
struct WaveOutName {
  std::string full;
  std::string shortened;
};

// The waveIn devices' names are of the same two kinds.
using WaveInName = WaveOutName;

// Every waveOut device's names, by device number.
std::vector<WaveOutName> WaveOutNames();
// Every waveIn device's names, by device number.
std::vector<WaveInName> WaveInNames();

// The number of the device `name` names: its full name, or its record's name as earlier builds
// listed it.
std::optional<unsigned> WaveOutByName(const std::string& name);
std::optional<unsigned> WaveInByName(const std::string& name);

// The device a name given by the user opens: "default" is the wave mapper (WAVE_MAPPER, the
// user's default device), digits a device number, anything else a device by its name as above.
std::optional<unsigned> WaveOutId(const std::string& name);
std::optional<unsigned> WaveInId(const std::string& name);

// The full name of the one device whose record's name is `shortened` (a name kept by builds that
// knew only the record's 31 characters); none where no device, or more than one, has that record
// name, or where the record's name is already the whole name.
std::optional<std::string> FullNameOfShortened(const std::string& shortened);

}  // namespace lunt
