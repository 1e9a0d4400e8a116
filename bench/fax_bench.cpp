// Wall time of a whole fax picture through the simulated interface, as a
// multiple of its time on the air (about 139 s): receiving one from a
// recording (engine, device and discriminator) and sending one to a WAV.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/stand_ins.h"
#include "console/program.h"
#include "engine/engine.h"
#include "platform/device/audio_backends.h"
#include "platform/device/interface_device.h"

namespace quavel {
namespace {

constexpr std::uint16_t kBase = 0x378;
// Lead-in, start signal, phasing and 480 lines: 271,272 periods of 512 us.
constexpr double kPictureSeconds = 271272 * 512e-6;

using bench::NoHost;
using bench::NoKeys;
using bench::Noon;
using bench::Quiet;

// A program's platform with an interface device at 0378h.
struct BenchPc {
  explicit BenchPc(std::unique_ptr<ConverterSource> in, std::unique_ptr<ToneSink> out)
      : device(std::move(in), std::move(out)) {
    ports.Attach(kBase, device);
    banks[kParamBank][1] = kBase & 0xFF;
    banks[kParamBank][2] = kBase >> 8;
    for (int v = 0; v < 256; ++v)
      banks[kTableBank][v] = static_cast<std::uint8_t>(v < 64 ? 0 : v < 128 ? (v - 64) / 8 : 8 + (v - 128) / 16);
    for (int i = 0; i < 65536; ++i) {
      banks[kFaxBankLow][i] = static_cast<std::uint8_t>(i * 7);
      banks[kFaxBankHigh][i] = static_cast<std::uint8_t>(i * 13);
    }
    display.SetMode(DisplayMode::Vga12h);
  }
  void Run(std::uint8_t mode) {
    banks[kParamBank][0] = mode;
    RunEngine(engine);
  }
  Banks banks;
  Display display{banks[kFrameBank]};
  NoKeys keys;
  Ports ports;
  Noon clock;
  Quiet speaker;
  NoHost host;
  InterfaceDevice device;
  Platform pc{banks, display, keys, ports, clock, speaker, host};
  Engine engine{EngineState{}, pc};
};

std::string BenchWav() {
  return (std::filesystem::temp_directory_path() / ("quavel-fax-bench-" + std::to_string(::getpid()) + ".wav"))
      .string();
}

void BM_FaxSendToWav(benchmark::State& state) {
  const std::string path = BenchWav();
  for (auto _ : state) {
    auto pc = std::make_unique<BenchPc>(MakeSilence(), CreateWavOutput(path));
    pc->Run(3);
    pc->device.Finish();
  }
  std::filesystem::remove(path);
  state.counters["xRealTime"] =
      benchmark::Counter(kPictureSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FaxSendToWav)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's share of sending: the same transmission with no audio output.
void BM_FaxSendNoOutput(benchmark::State& state) {
  for (auto _ : state) {
    auto pc = std::make_unique<BenchPc>(MakeSilence(), MakeNoOutput());
    pc->Run(3);
  }
  state.counters["xRealTime"] =
      benchmark::Counter(kPictureSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FaxSendNoOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FaxReceiveRecording(benchmark::State& state) {
  const std::string path = BenchWav();
  {
    auto pc = std::make_unique<BenchPc>(MakeSilence(), CreateWavOutput(path));
    pc->Run(3);
    pc->device.Finish();
  }
  for (auto _ : state) {
    auto pc = std::make_unique<BenchPc>(OpenRecording(path), MakeNoOutput());
    pc->Run(2);  // recorded autostart: ends after its 480 lines
  }
  std::filesystem::remove(path);
  state.counters["xRealTime"] =
      benchmark::Counter(kPictureSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FaxReceiveRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quavel
