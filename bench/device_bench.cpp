// Speed of the simulated interface: plain register accesses, and converter
// readings taken as the engine takes them (one clocked sample per 512 us
// period: wait high, strobe, wait low, two nibble reads) on recordings at the
// three usual sample rates, including a whole 480-line fax reception's worth.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/device/audio_backends.h"
#include "platform/device/interface_device.h"

namespace {

using namespace quavel;

// A recording of `seconds` of tones stepping through the fax grey range every
// 512 us (a busy picture), written once per rate and length.
std::string BenchRecording(int rateHz, double seconds) {
  const auto path = std::filesystem::temp_directory_path() / ("quavel_bench_" + std::to_string(rateHz) + "_" +
                                                              std::to_string(static_cast<int>(seconds)) + ".wav");
  if (std::filesystem::exists(path)) return path.string();
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return path.string();
  const auto total = static_cast<std::int64_t>(seconds * rateHz);
  std::vector<short> block(8192);
  double phase = 0;
  for (std::int64_t n = 0; n < total;) {
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), total - n);
    for (std::int64_t k = 0; k < count; ++k, ++n) {
      const auto pixel = static_cast<std::int64_t>(static_cast<double>(n) / rateHz / 512e-6);
      const double hz = 1500.0 + 800.0 * static_cast<double>((pixel * 7) % 16) / 15.0;
      phase = std::fmod(phase + 2 * std::numbers::pi * hz / rateHz, 2 * std::numbers::pi);
      block[static_cast<std::size_t>(k)] = static_cast<short>(std::lround(16000 * std::sin(phase)));
    }
    sf_write_short(file, block.data(), count);
  }
  sf_close(file);
  return path.string();
}

std::uint8_t ClockedSample(InterfaceDevice& device) {
  device.PollUntil(1, 0x08, 0x08);
  device.Write(2, 0x0E);
  device.Write(2, 0x0F);
  device.PollUntil(1, 0x08, 0x00);
  const PortValue low = device.Read(1);
  device.Write(2, 0x0B);
  const PortValue high = device.Read(1);
  device.Write(2, 0x0F);
  return static_cast<std::uint8_t>((high & 0xF0) | (low >> 4));
}

void BM_RegisterAccess(benchmark::State& state) {
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  for (auto _ : state) benchmark::DoNotOptimize(device.Read(1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterAccess);

void BM_StrobeAndTwoReads(benchmark::State& state) {
  const int rateHz = static_cast<int>(state.range(0));
  const std::string path = BenchRecording(rateHz, 60);
  auto device = std::make_unique<InterfaceDevice>(OpenRecording(path), MakeNoOutput());
  for (auto _ : state) {
    if (device->Now().Seconds() > 59) {
      state.PauseTiming();
      device = std::make_unique<InterfaceDevice>(OpenRecording(path), MakeNoOutput());
      state.ResumeTiming();
    }
    // One reading per clock period, as the engine takes them.
    device->AdvanceTo(device->Now() + kClockPeriod - DeviceTime::Microseconds(12));
    device->Write(2, 0x0E);
    device->Write(2, 0x0F);
    benchmark::DoNotOptimize(device->Read(1));
    device->Write(2, 0x0B);
    benchmark::DoNotOptimize(device->Read(1));
    device->Write(2, 0x0F);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrobeAndTwoReads)->Arg(11025)->Arg(44100)->Arg(48000);

// 271,272 clocked samples (a 480-line fax reception, 139 s) from a recording;
// reports the peak resident memory of the process afterwards.
void BM_FaxReceptionDeviceShare(benchmark::State& state) {
  const int rateHz = static_cast<int>(state.range(0));
  const std::string path = BenchRecording(rateHz, 140);
  for (auto _ : state) {
    InterfaceDevice device(OpenRecording(path), MakeNoOutput());
    unsigned sum = 0;
    for (int period = 0; period < 271'272; ++period) sum += ClockedSample(device);
    benchmark::DoNotOptimize(sum);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * 271'272);
}
BENCHMARK(BM_FaxReceptionDeviceShare)->Arg(11025)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
