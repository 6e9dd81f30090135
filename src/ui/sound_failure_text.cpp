// SPDX-License-Identifier: MIT
#include "sound_failure_text.hpp"

#include "quoted.hpp"

namespace lunt::ui {
namespace {

QString Reason(DeviceProblem problem) {
  switch (problem) {
    case DeviceProblem::kNoServer:
      return QStringLiteral("нет звукового сервера");
    case DeviceProblem::kNoAnswer:
      return QStringLiteral("звуковой сервер не отвечает");
    case DeviceProblem::kBusy:
      return QStringLiteral("устройство занято");
    case DeviceProblem::kNotFound:
      return QStringLiteral("устройство не найдено");
    case DeviceProblem::kStopped:
      return QStringLiteral("устройство остановилось");
    case DeviceProblem::kFormat:
      return QStringLiteral("устройство не принимает 16 бит, моно, 8000 Гц");
    case DeviceProblem::kNone:
    case DeviceProblem::kOther:
      break;
  }
  return QStringLiteral("ошибка устройства");
}

}  // namespace

QString SoundFailureText(SendResult result, const std::string& device, DeviceProblem problem) {
  const QString name =
      QStringLiteral("«") + QString::fromStdString(WithControlsEscaped(device)) + QStringLiteral("»");
  const QString what = result == SendResult::kOpenFailed
                           ? QStringLiteral("Сигнал не воспроизведён: устройство ")
                           : QStringLiteral("Сигнал прерван: устройство ");
  return what + name + QStringLiteral(": ") + Reason(problem);
}

}  // namespace lunt::ui
