// Live audio through SDL's disk driver at real-time pace (the driver delivers
// one 256-sample block per 23 ms): the processor time a whole Robot 8-second
// reception takes per second of audio (target: under 5% of one core), and
// the latency from a sample's capture to the converter reading that uses it
// (a pixel then reaches the window at its next redraw, at most 16.7 ms later).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "app/common/headless_station.h"
#include "platform/device/audio_backends.h"
#include "platform/device/live_window.h"
#include "platform/device/soundcard.h"
#include "platform/wall_clock.h"

namespace {

using namespace quavel;

constexpr double kSyncHz = 1200, kBlackHz = 1500;

// A Robot 8-second picture (VIS code 2 header, 120 lines of 66.7 ms: 7 ms
// sync, then a ramp of levels) as raw 16-bit samples at the card's rate.
std::string LiveRecording() {
  const auto path = std::filesystem::temp_directory_path() / "quavel_live_bench.raw";
  std::vector<std::pair<double, double>> tones{{1900, 0.3}, {1200, 0.01}, {1900, 0.3}, {1200, 0.03}};
  for (int bit = 0; bit < 8; ++bit) tones.push_back({(2 >> bit) & 1 ? 1100 : 1300, 0.03});
  tones.push_back({1200, 0.03});
  for (int line = 0; line < 120; ++line) {
    tones.push_back({kSyncHz, 0.007});
    for (int dot = 0; dot < 60; ++dot) tones.push_back({kBlackHz + ((dot + line) % 61) * 800.0 / 60, 0.0596 / 60});
  }
  tones.push_back({kBlackHz, 0.5});
  std::vector<std::int16_t> pcm;
  double phase = 0, elapsed = 0;
  for (const auto& [hz, seconds] : tones) {
    elapsed += seconds;
    const auto end = static_cast<std::size_t>(std::llround(elapsed * kSoundCardRateHz));
    while (pcm.size() < end) {
      pcm.push_back(static_cast<std::int16_t>(std::lround(16000 * std::sin(phase))));
      phase = std::fmod(phase + 2 * std::numbers::pi * hz / kSoundCardRateHz, 2 * std::numbers::pi);
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  return path.string();
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A whole reception: SSTV mode 11 on the live capture.
void BM_LiveReceptionCpu(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", LiveRecording().c_str(), 1);
  unsetenv("SDL_DISKAUDIODELAY");
  double cpu = 0, audio = 0;
  for (auto _ : state) {
    SoundCardEnds card = OpenSoundCard(SoundCardRequest{true, false, "", ""});
    SteadyWallClock wall;
    LiveWindow window(*card.stream, wall);
    HeadlessStation station(std::move(card.input), MakeNoOutput());
    InterfaceDevice& device = station.device;
    device.SetPacer(&window);
    PrepareSstvScreen(station);
    const double before = ProcessCpuSeconds();
    station.Run(11);
    cpu += ProcessCpuSeconds() - before;
    audio += device.Now().Seconds();
    device.SetPacer(nullptr);
  }
  state.counters["audio_s"] = audio;
  state.counters["cpu_percent_of_one_core"] = 100 * cpu / audio;
}
BENCHMARK(BM_LiveReceptionCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Clocked readings, as the engine takes them, for three seconds of live
// audio; latency = the moment of the reading minus the moment its sample
// was captured (estimated from the arrival of the newest block).
void BM_CaptureToReadingLatency(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", LiveRecording().c_str(), 1);
  unsetenv("SDL_DISKAUDIODELAY");
  double sum = 0, worst = 0;
  long count = 0;
  for (auto _ : state) {
    SoundCardEnds card = OpenSoundCard(SoundCardRequest{true, false, "", ""});
    SteadyWallClock wall;
    LiveWindow window(*card.stream, wall);
    InterfaceDevice device(std::move(card.input), MakeNoOutput());
    device.SetPacer(&window);
    while (device.Now() < DeviceTime::Seconds(3)) {
      device.PollUntil(1, 0x08, 0x08);
      device.Write(2, 0x0E);
      device.Write(2, 0x0F);
      device.PollUntil(1, 0x08, 0x00);
      device.Read(1);
      device.Write(2, 0x0B);
      benchmark::DoNotOptimize(device.Read(1));
      device.Write(2, 0x0F);
      const CaptureBlock block = card.stream->LastCaptureBlock();
      const std::int64_t sample = SampleIndexAt(device.Now(), kSoundCardRateHz);
      const auto captured = block.arrival - std::chrono::duration<double, std::nano>(
                                                (block.samplesCaptured - 1 - sample) * 1e9 / kSoundCardRateHz);
      const double latencyMs = std::chrono::duration<double, std::milli>(wall.Now() - captured).count();
      if (device.Now() > DeviceTime::Seconds(0.5)) {  // past the start-up
        sum += latencyMs;
        worst = std::max(worst, latencyMs);
        ++count;
      }
    }
    device.SetPacer(nullptr);
  }
  state.counters["mean_latency_ms"] = sum / static_cast<double>(std::max(1L, count));
  state.counters["worst_latency_ms"] = worst;
}
BENCHMARK(BM_CaptureToReadingLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
