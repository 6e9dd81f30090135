// SPDX-License-Identifier: MIT
// Writes a PNG of the main window in each of its panels: lunt-window-screenshots OUTPUT_DIR
#include <QApplication>
#include <QTest>

#include "new_lunt.hpp"
#include "simulated_wave_out.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  lunt::SimulatedWaveOut device;
  lunt::ui::TForm1 form(device);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  const std::pair<int, const char*> shots[] = {
      {4, "mode4-lunt.png"}, {3, "mode3-sip1.png"}, {2, "mode2-sip2.png"}, {1, "mode1-dtiv.png"}};
  for (const auto& [mode, name] : shots) {
    form.SetMode(mode);
    QTest::qWait(100);
    if (!form.grab().save(QString(argv[1]) + "/" + name)) return 1;
  }
  return 0;
}
