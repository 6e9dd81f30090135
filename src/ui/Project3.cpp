// lunt: the window program.
#include <QApplication>
#include <cstdio>

#include "alsa_wave_out.hpp"
#include "new_lunt.hpp"
#include "window_destroyed_filter.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("LUNT"));
  // The window title stays exactly "ЛУНТ": the toolkit appends a display name the title lacks.
  QApplication::setApplicationDisplayName(QStringLiteral("ЛУНТ"));
  QApplication::setDesktopFileName(QStringLiteral("lunt"));
  lunt::AlsaWaveOut device;
  lunt::ui::TForm1 Form1(device);
  lunt::ui::WindowDestroyedFilter destroyed(Form1);
  if (QGuiApplication::platformName() == QLatin1String("xcb")) app.installNativeEventFilter(&destroyed);
  Form1.show();
  return QApplication::exec();
}
