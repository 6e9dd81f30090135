// SPDX-License-Identifier: MIT
#include "sound_failure_text.hpp"

#include <cstdio>

#include "quoted.hpp"

namespace lunt::ui {
namespace {

// Turns a failed send, or a device choice that could not be saved, into one Russian sentence and
// writes it to stderr. ReportSoundFailure takes the name, problem and details from the device, has
// SoundFailureText build the sentence around the reason found here, and returns it for the window.
// The details go to stderr alone. Names and details are escaped before they enter the output.
const char* Reason(DeviceProblem problem) {
  switch (problem) {
    case DeviceProblem::kNoServer:
      return "нет звукового сервера";
    case DeviceProblem::kNoAnswer:
      return "звуковой сервер не отвечает";
    case DeviceProblem::kBusy:
      return "устройство занято";
    case DeviceProblem::kNotFound:
      return "устройство не найдено";
    case DeviceProblem::kBadName:
      return "имя устройства неверно или такой звуковой карты нет";
    case DeviceProblem::kStopped:
      return "устройство остановилось";
    case DeviceProblem::kFormat:
      return "устройство не принимает 16 бит, моно, 8000 Гц";
    // These two have no reason of their own to give and share the general text after the switch.
    case DeviceProblem::kNone:
    case DeviceProblem::kOther:
      break;
  }
  return "ошибка устройства";
}

}  // namespace

std::string SoundFailureText(SendResult result, const std::string& device, DeviceProblem problem) {
  // Any result other than kOpenFailed reads as a signal cut off, so call this just for results
  // that IsSoundFailure accepts.
  const std::string what = result == SendResult::kOpenFailed
                               ? "Сигнал не воспроизведён: устройство "
                               : "Сигнал прерван: устройство ";
  return what + "«" + WithControlsEscaped(device) + "»: " + Reason(problem);
}

namespace {

// The window's text on stderr, and the details where there are any.
void WriteToStderr(const std::string& text, const std::string& details) {
  // The texts are passed as arguments, so a percent sign in a device name is printed as it is. The
  // temporary string behind c_str() lives until the call ends.
  std::fprintf(stderr, "lunt: %s%s\n", text.c_str(),
               details.empty() ? "" : (" (" + WithControlsEscaped(details) + ")").c_str());
  std::fflush(stderr);
}

}  // namespace

// Reads the state of the device's last request, so call it before making another.
std::string ReportSoundFailure(SendResult result, const WaveOutDevice& device) {
  const std::string text = SoundFailureText(result, device.DeviceName(), device.LastProblem());
  WriteToStderr(text, device.LastError());
  return text;
}

std::string ChoiceNotRememberedText(const std::string& device) {
  return "Выбор устройства «" + WithControlsEscaped(device) +
         "» не сохранён: он действует до закрытия программы";
}

void ReportChoiceNotRemembered(const std::string& device, const std::string& why_not) {
  WriteToStderr(ChoiceNotRememberedText(device), why_not);
}

}  // namespace lunt::ui
