// The monitor program over long recordings: wall time as a multiple of the
// input's length ("x_realtime"; the program is single-threaded) and its peak
// resident memory ("peak_MB", from the child's resource usage), for 10 and 60
// minutes of noise with a Robot 36 picture every 10 minutes, at 11025 and
// 48000 Hz, and 10 minutes at 192000 Hz (where a picture's audio outgrows
// what is held in memory and goes to the spill file). Flat memory shows as the
// same peak for both lengths. And one colour picture of each colour mode
// (header, picture, FSK ID, made by the colour sender) at 11025 Hz, and PD
// 290 at 48000 Hz. The recordings are written once, in blocks, into the
// temporary folder.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_modes.h"
#include "colour/fm_synth.h"
#include "colour/transmission.h"

namespace quavel {
namespace {

constexpr double kPictureEveryS = 600;

struct Tone {
  double hz, seconds;
};

// A Robot 36 transmission: header, then 240 lines of a horizontal ramp.
std::vector<Tone> Robot36() {
  std::vector<Tone> t{{1900, 0.3}, {1200, 0.01}, {1900, 0.3}, {1200, 0.03}};
  int ones = 0;
  for (int bit = 0; bit < 7; ++bit) {
    const int v = (8 >> bit) & 1;
    ones += v;
    t.push_back({v ? 1100.0 : 1300.0, 0.03});
  }
  t.push_back({ones % 2 ? 1100.0 : 1300.0, 0.03});
  t.push_back({1200, 0.03});
  for (int line = 0; line < 240; ++line) {
    t.push_back({1200, 0.009});
    t.push_back({1500, 0.003});
    for (int x = 0; x < 160; ++x) t.push_back({1500 + 5.0 * x, 0.088 / 160});
    t.push_back({line % 2 ? 2300.0 : 1500.0, 0.0045});
    t.push_back({1900, 0.0015});
    t.push_back({1900, 0.044});
  }
  return t;
}

// Writes a 16-bit WAV at `path` (unless it is there) with `write(file)`, in
// a child process, so the benchmark itself stays small (the monitor's child
// starts as a copy of it, and its peak counts that copy).
template <typename Write>
void WriteWavInChild(const std::string& path, int rateHz, Write write) {
  if (std::filesystem::exists(path)) return;
  const pid_t writer = fork();
  if (writer != 0) {
    int status = 0;
    waitpid(writer, &status, 0);
    return;
  }
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  write(f);
  sf_close(f);
  _exit(0);
}

void WriteLongRecording(SNDFILE* f, int minutes, int rateHz);

// Writes `minutes` of noise (rms 0.05) at `rateHz` Hz with a picture every 10 minutes.
std::string LongRecording(int minutes, int rateHz) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quavel-monitor-bench-" + std::to_string(minutes) + "-" + std::to_string(rateHz) + ".wav");
  WriteWavInChild(path.string(), rateHz, [&](SNDFILE* f) { WriteLongRecording(f, minutes, rateHz); });
  return path.string();
}

void WriteLongRecording(SNDFILE* f, int minutes, int rateHz) {
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0, 0.05f);
  std::vector<float> block;
  const std::vector<Tone> picture = Robot36();
  const auto total = static_cast<std::int64_t>(minutes) * 60 * rateHz;
  std::int64_t written = 0;
  while (written < total) {
    // Ten minutes of noise, then a picture (over the noise).
    block.assign(static_cast<std::size_t>(std::min<std::int64_t>(kPictureEveryS * rateHz, total - written)), 0.0f);
    for (float& x : block) x = noise(rng);
    const std::size_t pictureAt = block.size() / 2;
    double phase = 0;
    std::size_t n = pictureAt;
    for (const Tone& tone : picture) {
      const auto count = static_cast<std::size_t>(std::lround(tone.seconds * rateHz));
      for (std::size_t i = 0; i < count && n < block.size(); ++i, ++n) {
        phase += 2 * std::numbers::pi * tone.hz / rateHz;
        block[n] += static_cast<float>(0.5 * std::sin(phase));
      }
    }
    sf_writef_float(f, block.data(), static_cast<sf_count_t>(block.size()));
    written += static_cast<std::int64_t>(block.size());
  }
}

struct ChildRun {
  double wallS = 0;
  double peakMb = 0;
  int status = -1;
};

// Runs the monitor binary quietly over `wav` into `out`.
ChildRun RunMonitor(const std::string& wav, const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl(QUAVEL_MONITOR_BINARY, QUAVEL_MONITOR_BINARY, "--quiet", "--out", out.c_str(), wav.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  ChildRun run;
  run.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void BM_MonitorLongRecording(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string wav = LongRecording(minutes, static_cast<int>(state.range(1)));
  const auto out = std::filesystem::temp_directory_path() / "quavel-monitor-bench-out";
  ChildRun run;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    run = RunMonitor(wav, out.string());
    state.SetIterationTime(run.wallS);
  }
  if (run.status != 0) state.SkipWithError("the monitor failed");
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) pictures += entry.path().extension() == ".stv";
  state.counters["x_realtime"] = minutes * 60.0 / run.wallS;
  state.counters["peak_MB"] = run.peakMb;
  state.counters["pictures"] = pictures;
  std::filesystem::remove_all(out);
}
BENCHMARK(BM_MonitorLongRecording)
    ->Args({10, 11025})
    ->Args({60, 11025})
    ->Args({60, 48000})
    ->Args({10, 192000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A ramp of red across, green down, blue half way.
colour::ColourPicture Ramps(const colour::ColourMode& mode) {
  colour::ColourPicture picture = colour::ColourPicture::Black(mode.width, mode.height);
  for (int y = 0; y < mode.height; ++y)
    for (int x = 0; x < mode.width; ++x)
      picture.Set(x, y,
                  colour::Rgb{static_cast<std::uint8_t>(x * 255 / mode.width),
                              static_cast<std::uint8_t>(y * 255 / mode.height), 128});
  return picture;
}

// A second of silence, the transmission, a second of silence; its length.
double ColourRecording(const colour::ColourMode& mode, int rateHz, const std::string& path) {
  colour::SendOptions options;
  options.callsign = "XX9PUB";
  const colour::Transmission sent = colour::BuildTransmission(mode, Ramps(mode), options);
  WriteWavInChild(path, rateHz, [&](SNDFILE* f) {
    std::vector<float> block(static_cast<std::size_t>(rateHz), 0.0f);
    sf_writef_float(f, block.data(), rateHz);
    colour::FmSynthesiser synthesiser(sent.tones, rateHz, 0.5);
    while (const std::size_t n = synthesiser.Render(block))
      sf_writef_float(f, block.data(), static_cast<sf_count_t>(n));
    block.assign(block.size(), 0.0f);
    sf_writef_float(f, block.data(), rateHz);
  });
  return sent.Seconds() + 2;
}

void BM_MonitorColourMode(benchmark::State& state) {
  const colour::ColourMode& mode = colour::kColourModes[static_cast<std::size_t>(state.range(0))];
  const int rate = static_cast<int>(state.range(1));
  const auto temp = std::filesystem::temp_directory_path();
  const std::string wav = (temp / ("quavel-monitor-colour-bench-" + std::to_string(mode.visCode) + "-" +
                                   std::to_string(rate) + ".wav"))
                              .string();
  const double seconds = ColourRecording(mode, rate, wav);
  const std::string out = (temp / "quavel-monitor-colour-bench-out").string();
  ChildRun run;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    run = RunMonitor(wav, out);
    state.SetIterationTime(run.wallS);
  }
  if (run.status != 0) state.SkipWithError("the monitor failed");
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) pictures += entry.path().extension() == ".stv";
  state.SetLabel("VIS " + std::to_string(mode.visCode));
  state.counters["x_realtime"] = seconds / run.wallS;
  state.counters["peak_MB"] = run.peakMb;
  state.counters["pictures"] = pictures;
  std::filesystem::remove_all(out);
}

void EveryColourMode(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < colour::kColourModes.size(); ++i) b->Args({static_cast<long>(i), 11025});
  for (std::size_t i = 0; i < colour::kColourModes.size(); ++i)
    if (colour::kColourModes[i].visCode == 94) b->Args({static_cast<long>(i), 48000});  // PD 290
}
BENCHMARK(BM_MonitorColourMode)->Apply(EveryColourMode)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quavel
