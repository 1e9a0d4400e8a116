// The monitor program over long recordings: wall time as a multiple of the
// input's length ("x_realtime"; the program is single-threaded) and its peak
// resident memory ("peak_MB", from the child's resource usage), for 10 and 60
// minutes of noise with a Robot 36 picture every 10 minutes, at 11025 and
// 48000 Hz, and 10 minutes at 192000 Hz (where a picture's audio outgrows
// what is held in memory and goes to the spill file). Flat memory shows as the
// same peak for both lengths. The
// recordings are written once, in blocks, into the temporary folder.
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

// Writes `minutes` of noise (rms 0.05) at `rateHz` Hz with a picture every 10 minutes.
// Written by a child process, so the benchmark itself stays small (the
// monitor's child starts as a copy of it, and its peak counts that copy).
std::string LongRecording(int minutes, int rateHz) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quavel-monitor-bench-" + std::to_string(minutes) + "-" + std::to_string(rateHz) + ".wav");
  if (std::filesystem::exists(path)) return path.string();
  const pid_t writer = fork();
  if (writer != 0) {
    int status = 0;
    waitpid(writer, &status, 0);
    return path.string();
  }
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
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
  sf_close(f);
  _exit(0);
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

}  // namespace
}  // namespace quavel
