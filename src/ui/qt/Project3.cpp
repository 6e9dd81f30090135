// SPDX-License-Identifier: MIT
// lunt: the window program.
#include <langinfo.h>

#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device_choice.hpp"
#include "device_menu.hpp"
#include "new_lunt.hpp"
#include "platform_wave_out.hpp"
#include "window_destroyed_filter.hpp"
#include "window_options.hpp"

namespace {

bool Say(const std::string& text, bool to_error) {
  std::FILE* const stream = to_error ? stderr : stdout;
  if (std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0) {
    return true;
  }
  if (!to_error) {
    std::fprintf(stderr, "lunt: cannot write to standard output: %s\n", std::strerror(errno));
  }
  return false;
}

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// The window's texts are Cyrillic. Under a locale without UTF-8 (LANG=C) the X library would
// write the title that older readers take (WM_NAME) as mojibake, and tools would not find the
// window by its title; such a locale's characters are taken as UTF-8 instead. Called once the
// toolkit has set the locale from the environment.
void UseUtf8Characters() {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Until the toolkit has reached the display, its messages wait here: when it cannot reach it,
// it ends the process (with a fatal message after lines of its own), and the person gets one line
// of ours and exit status 1 instead, whatever the cause (no server, a refused connection, a
// platform that does not load).
std::vector<std::pair<QtMsgType, QString>> g_startup_messages;
QtMessageHandler g_toolkit_handler = nullptr;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    g_startup_messages.emplace_back(type, text);
    return;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string where =
      display != nullptr && *display != '\0'   ? std::string("X display ") + display
      : wayland != nullptr && *wayland != '\0' ? std::string("Wayland display ") + wayland
                                               : std::string("display");
  (void)context;
  std::fprintf(stderr, "lunt: cannot show the window: the %s cannot be reached\n", where.c_str());
  std::fflush(stderr);
  std::_Exit(lunt::ui::kExitFailed);
}

// The display was reached: what the toolkit said meanwhile goes where it would have gone.
void ReleaseStartupMessages() {
  qInstallMessageHandler(g_toolkit_handler);
  for (const auto& [type, text] : g_startup_messages) {
    g_toolkit_handler != nullptr ? g_toolkit_handler(type, QMessageLogContext(), text)
                                 : (void)std::fprintf(stderr, "%s\n", qPrintable(text));
  }
  g_startup_messages.clear();
}

}  // namespace

int main(int argc, char** argv) {
  const lunt::ui::WindowCommand command =
      lunt::ui::ParseWindowCommandLine(std::vector<std::string>(argv, argv + argc));
  if (command.action != lunt::ui::WindowCommand::Action::kRunWindow) {
    return lunt::ui::AnswerWithoutWindow(command, Say);
  }
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "lunt: no display to show the window on: DISPLAY and WAYLAND_DISPLAY are unset "
                 "(start it from a desktop session; lunt-tones works without one)\n");
    return lunt::ui::kExitFailed;
  }
  g_toolkit_handler = qInstallMessageHandler(HoldStartupMessage);
  QApplication app(argc, argv);
  ReleaseStartupMessages();
  UseUtf8Characters();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/lunt.ico")));
  QApplication::setApplicationName(QStringLiteral("LUNT"));
  // The window title stays exactly "ЛУНТ": the toolkit appends a display name the title lacks.
  QApplication::setApplicationDisplayName(QStringLiteral("ЛУНТ"));
  QApplication::setApplicationVersion(QStringLiteral(LUNT_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("io.github.lunt"));
  QSettings settings(QStringLiteral("lunt"), QStringLiteral("lunt"));
  lunt::ui::SettingsDeviceMemory memory(settings);
  lunt::PlatformWaveOut device;
  lunt::ui::DeviceChoice choice(device, memory, command.device);
  lunt::ui::TForm1 Form1(device);
  Form1.SetDeviceChoice(&choice);
  lunt::ui::WindowDestroyedFilter destroyed(Form1);
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    app.installNativeEventFilter(&destroyed);
  Form1.show();
  return QApplication::exec();
}
