// The monitor program over one colour picture of each colour mode (header,
// picture, FSK ID, made by the colour sender), at 11025 Hz, and PD 290 at
// 48000 Hz: wall time as a multiple of the recording's length
// ("x_realtime") and the child's peak resident memory ("peak_MB"). The
// recordings are written once into the temporary folder by a child process,
// so the benchmark itself stays small (the monitor's child starts as a copy
// of it).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "colour/colour_modes.h"
#include "colour/fm_synth.h"
#include "colour/transmission.h"

namespace quavel {
namespace {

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
  const double seconds = sent.Seconds() + 2;
  if (std::filesystem::exists(path)) return seconds;
  const pid_t writer = fork();
  if (writer != 0) {
    int status = 0;
    waitpid(writer, &status, 0);
    return seconds;
  }
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> block(static_cast<std::size_t>(rateHz), 0.0f);
  sf_writef_float(f, block.data(), rateHz);
  colour::FmSynthesiser synthesiser(sent.tones, rateHz, 0.5);
  while (const std::size_t n = synthesiser.Render(block))
    sf_writef_float(f, block.data(), static_cast<sf_count_t>(n));
  block.assign(block.size(), 0.0f);
  sf_writef_float(f, block.data(), rateHz);
  sf_close(f);
  _exit(0);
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
  double wallS = 0, peakMb = 0;
  int status = -1;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      execl(QUAVEL_MONITOR_BINARY, QUAVEL_MONITOR_BINARY, "--quiet", "--out", out.c_str(), wav.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    rusage usage{};
    wait4(child, &status, 0, &usage);
    wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetIterationTime(wallS);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the monitor failed");
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) pictures += entry.path().extension() == ".stv";
  state.SetLabel("VIS " + std::to_string(mode.visCode));
  state.counters["x_realtime"] = seconds / wallS;
  state.counters["peak_MB"] = peakMb;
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
