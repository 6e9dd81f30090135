// SPDX-License-Identifier: MIT
// Speed of the generators on their longest signals and of one device open and close.
#include <benchmark/benchmark.h>

#include "simulated_wave_out.hpp"
#include "sound.hpp"
#include "tone_synthesis.hpp"

namespace {

using namespace lunt;

// Times repeated runs of each generator, then of a device session. States, device and player are
// built before the measured loop, so their construction is not counted. Passing the sample pointer
// to DoNotOptimize keeps the generated data observable, and the item counts turn times into
// samples per second.
void BM_GenerateCircularEleven(benchmark::State& st) {  // 134400 samples, the longest signal
  SignalState s;
  s.SetTiming(6400, 12800);
  for (auto _ : st) {
    GenerateCircular(s, 10);
    benchmark::DoNotOptimize(s.SampleStream.Bytes().data());
  }
  st.SetItemsProcessed(st.iterations() * 134400);
}
BENCHMARK(BM_GenerateCircularEleven)->Unit(benchmark::kMillisecond);

void BM_GenerateTwoToneDtiv(benchmark::State& st) {  // 19200 samples
  SignalState s;
  s.SetTiming(6400, 12800);
  // 38400 bytes are 19200 samples of two bytes, the count reported below; change both together.
  s.SampleStream.SetSize(38400);
  for (auto _ : st) {
    GenerateTwoTone(s, 316, 430);
    benchmark::DoNotOptimize(s.SampleStream.Bytes().data());
  }
  st.SetItemsProcessed(st.iterations() * 19200);
}
BENCHMARK(BM_GenerateTwoToneDtiv)->Unit(benchmark::kMillisecond);

template <void (*Fill)(SignalState&)>
void BM_Fixed(benchmark::State& st) {
  SignalState s;
  for (auto _ : st) {
    Fill(s);
    benchmark::DoNotOptimize(s.SampleStream.Bytes().data());
  }
  // Read after the loop, from the state Fill left, so no signal needs its length written here.
  st.SetItemsProcessed(st.iterations() * s.TotalSamples);
}
BENCHMARK(BM_Fixed<FillTransmitTone>)->Name("BM_FillTransmitTone")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fixed<FillOtbCall>)->Name("BM_FillOtbCall")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fixed<FillBlkTone>)->Name("BM_FillBlkTone")->Unit(benchmark::kMillisecond);
// FillGroupCall takes a second argument, so a captureless lambda, which converts to the function
// pointer Fill expects, binds it.
BENCHMARK(BM_Fixed<[](SignalState& s) { FillGroupCall(s, 1); }>)
    ->Name("BM_FillGroupCall")
    ->Unit(benchmark::kMillisecond);

void BM_OpenCloseSimulated(benchmark::State& st) {
  SimulatedWaveOut device;
  WavePlayer player(device);
  player.InitWaveFormat();
  for (auto _ : st) {
    player.OpenWaveOut();
    player.CloseWaveOut();
  }
}
BENCHMARK(BM_OpenCloseSimulated)->Unit(benchmark::kMicrosecond);

}  // namespace
