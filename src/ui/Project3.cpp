// lunt: the window program.
#include <QApplication>
#include <cstdio>

#include "alsa_wave_out.hpp"
#include "new_lunt.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("LUNT"));
  QApplication::setApplicationDisplayName(QStringLiteral("LUNT"));
  QApplication::setDesktopFileName(QStringLiteral("lunt"));
  lunt::AlsaWaveOut device;
  lunt::ui::TForm1 Form1(device);
  Form1.show();
  return QApplication::exec();
}
