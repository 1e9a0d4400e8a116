// Wall time of a whole fax picture through the simulated interface, as a
// multiple of its time on the air (about 139 s): receiving one from a
// recording (engine, device and discriminator) and sending one to a WAV.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/common/headless_station.h"
#include "platform/device/audio_backends.h"

namespace quavel {
namespace {

// Lead-in, start signal, phasing and 480 lines: 271,272 periods of 512 us.
const double kPictureSeconds = DeviceTime(271272 * kClockPeriod.Nanoseconds()).Seconds();

// A station on the fax picture screen with a busy picture in the fax plane.
std::unique_ptr<HeadlessStation> BenchPc(std::unique_ptr<ConverterSource> in, std::unique_ptr<ToneSink> out) {
  auto pc = std::make_unique<HeadlessStation>(std::move(in), std::move(out));
  PrepareFaxScreen(*pc);
  for (int i = 0; i < 65536; ++i) {
    pc->banks[kFaxBankLow][i] = static_cast<std::uint8_t>(i * 7);
    pc->banks[kFaxBankHigh][i] = static_cast<std::uint8_t>(i * 13);
  }
  return pc;
}

std::string BenchWav() {
  return (std::filesystem::temp_directory_path() / ("quavel-fax-bench-" + std::to_string(::getpid()) + ".wav"))
      .string();
}

void BM_FaxSendToWav(benchmark::State& state) {
  const std::string path = BenchWav();
  for (auto _ : state) {
    auto pc = BenchPc(MakeSilence(), CreateWavOutput(path));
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
    auto pc = BenchPc(MakeSilence(), MakeNoOutput());
    pc->Run(3);
  }
  state.counters["xRealTime"] =
      benchmark::Counter(kPictureSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FaxSendNoOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FaxReceiveRecording(benchmark::State& state) {
  const std::string path = BenchWav();
  {
    auto pc = BenchPc(MakeSilence(), CreateWavOutput(path));
    pc->Run(3);
    pc->device.Finish();
  }
  for (auto _ : state) {
    auto pc = BenchPc(OpenRecording(path), MakeNoOutput());
    pc->Run(2);  // recorded autostart: ends after its 480 lines
  }
  std::filesystem::remove(path);
  state.counters["xRealTime"] =
      benchmark::Counter(kPictureSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FaxReceiveRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quavel
