// SPDX-License-Identifier: MIT
// lunt: the window program.
#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "alsa_wave_out.hpp"
#include "device_choice.hpp"
#include "new_lunt.hpp"
#include "quoted.hpp"
#include "window_destroyed_filter.hpp"

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

struct Options {
  std::optional<std::string> device;
  std::optional<int> exit_status;  // set: print nothing more, exit with it
};

int Print(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stdout) !=
          static_cast<std::size_t>(bytes.size()) ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lunt: cannot write to standard output: %s\n", std::strerror(errno));
    return kFailed;
  }
  return 0;
}

// Reads the command line before any window system is touched, so that --help and --version
// work without a display.
Options ParseCommandLine(int argc, char** argv) {
  const QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("lunt"));
  QCoreApplication::setApplicationVersion(QStringLiteral(LUNT_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Tone generator for testing selective-call receivers: the window."));
  const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this help and exit."));
  const QCommandLineOption version(QStringLiteral("version"),
                                   QStringLiteral("Show the version and exit."));
  const QCommandLineOption device(
      {"d", "device"},
      QStringLiteral("Play on this ALSA device (default, plughw:1,0, null, ...) instead of the "
                     "one chosen before."),
      QStringLiteral("NAME"));
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(device);
  Options options;
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "lunt: %s (see lunt --help)\n",
                 lunt::WithControlsEscaped(parser.errorText().toStdString()).c_str());
    options.exit_status = kBadArguments;
  } else if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "lunt: unexpected argument %s (see lunt --help)\n",
                 lunt::Quoted(parser.positionalArguments().front().toStdString()).c_str());
    options.exit_status = kBadArguments;
  } else if (parser.isSet(help)) {
    options.exit_status = Print(parser.helpText());
  } else if (parser.isSet(version)) {
    options.exit_status = Print(QStringLiteral("lunt " LUNT_VERSION "\n"));
  } else if (parser.isSet(device)) {
    options.device = parser.value(device).toStdString();
  }
  return options;
}

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseCommandLine(argc, argv);
  if (options.exit_status) return *options.exit_status;
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "lunt: no display to show the window on: DISPLAY and WAYLAND_DISPLAY are unset "
                 "(start it from a desktop session; lunt-tones works without one)\n");
    return kFailed;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("LUNT"));
  // The window title stays exactly "ЛУНТ": the toolkit appends a display name the title lacks.
  QApplication::setApplicationDisplayName(QStringLiteral("ЛУНТ"));
  QApplication::setApplicationVersion(QStringLiteral(LUNT_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("io.github.lunt"));
  QSettings settings(QStringLiteral("lunt"), QStringLiteral("lunt"));
  lunt::AlsaWaveOut device;
  lunt::ui::DeviceChoice choice(device, settings, options.device);
  lunt::ui::TForm1 Form1(device);
  Form1.SetDeviceChoice(&choice);
  lunt::ui::WindowDestroyedFilter destroyed(Form1);
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    app.installNativeEventFilter(&destroyed);
  Form1.show();
  return QApplication::exec();
}
