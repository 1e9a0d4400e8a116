// Wall time to receive each SSTV mode from a recording through the simulated
// interface (engine, device and discriminator), as a multiple of the time
// the reception spans on the air ("x_realtime"). The recordings are written
// once per run from the modes' line timings (sync 1200 Hz, scans of a grey
// ramp from 1500 to 2300 Hz) at 11025 Hz.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/common/headless_station.h"
#include "platform/device/audio_backends.h"

namespace quavel {
namespace {

constexpr int kRateHz = 11025;

struct Tone {
  double hz, ms;
};

// One line of each mode: (frequency, ms), a scan written as 0 Hz.
std::vector<Tone> LineOf(std::uint8_t mode) {
  switch (mode) {
    case 11: return {{1200, 10}, {0, 56}};
    case 12:
    case 18: return {{1200, 5.12}, {1500, 6.88}, {0, 131.072}, {1500, 6.928}};
    case 13: return {{1200, 9}, {1500, 3}, {0, 88}, {1500, 4.5}, {1900, 1.5}, {0, 44}};
    case 14:
      return {{1200, 9}, {1500, 3}, {0, 138}, {1500, 4.5}, {1900, 1.5}, {0, 69}, {2300, 4.5}, {1900, 1.5}, {0, 69}};
    case 15: return {{1500, 1.5}, {0, 138.24}, {1500, 1.5}, {0, 138.24}, {1200, 9}, {1500, 1.5}, {0, 138.24}};
    case 16: return {{1500, 1.5}, {0, 88.064}, {1500, 1.5}, {0, 88.064}, {1200, 9}, {1500, 1.5}, {0, 88.064}};
    // No sync tone here: a line is three scans back to back, 468.75 ms in all.
    default: return {{0, 156.25}, {0, 156.25}, {0, 156.25}};  // 17
  }
}

// Writes the recording of `mode` (header, then enough lines) and returns its path.
std::string WriteRecording(std::uint8_t mode) {
  const std::string path = "/tmp/quavel-sstv-bench-" + std::to_string(getpid()) + "-" + std::to_string(mode) + ".wav";
  std::vector<Tone> tones;
  if (mode == 17) {
    tones = {{1900, 100}, {2300, 897 * 0.512}};
  } else {
    tones = {{1900, 300}, {1200, 10}, {1900, 300}, {1200, 30}};
    // These eight tones are the same for each mode that gets here, so the header does not tell the
    // modes apart; ReceiveMode names the mode in the parameter bank.
    for (int i = 0; i < 8; ++i) tones.push_back({1300, 30});
    tones.push_back({1200, 30});
    // The lines of 15 and 16 carry their sync before the third scan, so the first line needs one
    // sent ahead of it.
    if (mode == 15 || mode == 16) tones.push_back({1200, 9});
  }
  // NoKeys never reports a key, so no keypress can end a reception: the lines must suffice for the
  // engine to finish the picture.
  const int lines = mode == 11 ? 110 : mode == 17 ? 200 : 205;
  for (int line = 0; line < lines; ++line) {
    for (const Tone& t : LineOf(mode)) {
      if (t.hz != 0) {
        tones.push_back(t);
        continue;
      }
      for (int dot = 0; dot < 160; ++dot) tones.push_back({1500 + 800.0 * ((dot + line) % 160) / 160, t.ms / 160});
    }
  }
  std::vector<short> samples;
  double phase = 0, elapsedMs = 0;
  for (const Tone& t : tones) {
    elapsedMs += t.ms;
    // Rounding the running total, not each tone, keeps errors from piling up. A 0.35 ms dot of
    // mode 11 is 3.86 samples; rounded singly to 4, its 56 ms scan would grow from 617 samples to
    // 640.
    const auto end = static_cast<std::size_t>(std::llround(elapsedMs * kRateHz / 1000));
    while (samples.size() < end) {
      // The phase carries over from tone to tone, so the wave has no jump where the frequency
      // changes.
      phase += 2 * std::numbers::pi * t.hz / kRateHz;
      samples.push_back(static_cast<short>(16000 * std::sin(phase)));
    }
  }
  SF_INFO info{};
  info.samplerate = kRateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file != nullptr) {
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
  }
  return path;
}

void ReceiveMode(benchmark::State& state) {
  const auto mode = static_cast<std::uint8_t>(state.range(0));
  const std::string path = WriteRecording(mode);
  double deviceSeconds = 0, wallSeconds = 0;
  for (auto _ : state) {
    HeadlessStation station(OpenRecording(path), MakeNoOutput());
    PrepareSstvScreen(station);
    const auto begin = std::chrono::steady_clock::now();
    station.Run(mode);
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    deviceSeconds += station.device.Now().Seconds();
    benchmark::DoNotOptimize(station.banks[kFrameBank][320 * 100 + 160]);
  }
  std::filesystem::remove(path);
  state.counters["x_realtime"] = wallSeconds > 0 ? deviceSeconds / wallSeconds : 0;
  state.counters["air_s"] = deviceSeconds / static_cast<double>(state.iterations());
}

BENCHMARK(ReceiveMode)->DenseRange(11, 18)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quavel
