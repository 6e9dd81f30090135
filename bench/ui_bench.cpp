// SPDX-License-Identifier: MIT
// Speed of the button's paint and of the window: one button's complete look, a repaint of the
// whole window (all its buttons), and a click on a code button up to its first chunk.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTest>
#include <chrono>

#include "FreeButton.hpp"
#include "new_lunt.hpp"
#include "simulated_wave_out.hpp"

namespace {

using lunt::ui::TFreeButton;

void BM_PaintDefaultButton(benchmark::State& st) {  // 83 x 31 with a caption
  TFreeButton b;
  b.SetCaption("3 - 8");
  for (auto _ : st) benchmark::DoNotOptimize(b.Compose());
}
BENCHMARK(BM_PaintDefaultButton)->Unit(benchmark::kMicrosecond);

void BM_PaintGridButton(benchmark::State& st) {  // 55 x 23, bold caption, no light
  TFreeButton b;
  b.resize(55, 23);
  b.SetLightSize(0);
  b.Font().setBold(true);
  b.SetDrawDropShadow(false);
  b.SetCaption("10 - 11");
  for (auto _ : st) benchmark::DoNotOptimize(b.Compose());
}
BENCHMARK(BM_PaintGridButton)->Unit(benchmark::kMicrosecond);

void BM_RepaintWholeWindow(benchmark::State& st) {  // every visible button and panel
  lunt::SimulatedWaveOut device;
  lunt::ui::TForm1 form(device);
  form.SetMode(st.range(0));
  form.show();
  for (auto _ : st) benchmark::DoNotOptimize(form.grab());
}
BENCHMARK(BM_RepaintWholeWindow)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

// From the release of the mouse on a code button to the first chunk at the device.
class FirstChunkClock : public lunt::SimulatedWaveOut {
 public:
  bool Write(lunt::WaveHeader& h) override {
    if (!first) first = std::chrono::steady_clock::now();
    return SimulatedWaveOut::Write(h);
  }
  std::optional<std::chrono::steady_clock::time_point> first;
};

void BM_ClickToFirstChunk(benchmark::State& st) {
  FirstChunkClock device;
  lunt::ui::TForm1 form(device);
  form.show();
  TFreeButton* b = form.PairButtons[1];
  for (auto _ : st) {
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    device.first.reset();
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    st.SetIterationTime(std::chrono::duration<double>(*device.first - start).count());
  }
}
BENCHMARK(BM_ClickToFirstChunk)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
