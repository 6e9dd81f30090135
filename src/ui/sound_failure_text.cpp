// SPDX-License-Identifier: MIT
#include "sound_failure_text.hpp"

#include "quoted.hpp"

namespace lunt::ui {
namespace {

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
    case DeviceProblem::kStopped:
      return "устройство остановилось";
    case DeviceProblem::kFormat:
      return "устройство не принимает 16 бит, моно, 8000 Гц";
    case DeviceProblem::kNone:
    case DeviceProblem::kOther:
      break;
  }
  return "ошибка устройства";
}

}  // namespace

std::string SoundFailureText(SendResult result, const std::string& device, DeviceProblem problem) {
  const std::string what = result == SendResult::kOpenFailed
                               ? "Сигнал не воспроизведён: устройство "
                               : "Сигнал прерван: устройство ";
  return what + "«" + WithControlsEscaped(device) + "»: " + Reason(problem);
}

std::string DeviceChoiceNotSavedText(const std::string& device) {
  return "Выбор устройства «" + WithControlsEscaped(device) +
         "» не сохранён: он действует до закрытия программы";
}

}  // namespace lunt::ui
