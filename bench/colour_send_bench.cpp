// Sending: a whole transmission of a mode written as a 16-bit WAV file (the
// tones built from the picture, the samples synthesised, the file encoded
// and written beside its name and renamed into place), as quavel-pic send
// --out does, against the audio's own length.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/pic/send_output.h"
#include "colour/grey_modes.h"
#include "colour/transmission.h"
#include "platform/interface_registers.h"

namespace quavel {
namespace {

colour::ColourPicture Noise(const colour::ColourMode& mode) {
  std::mt19937 rng(1);
  colour::ColourPicture p = colour::ColourPicture::Black(mode.width, mode.height);
  for (auto& v : p.rgb) v = static_cast<std::uint8_t>(rng() & 0xFF);
  return p;
}

void BM_SendToWav(benchmark::State& state) {
  const colour::ColourMode& mode = *colour::SendableModeOfVis(static_cast<int>(state.range(0)));
  const int rate = static_cast<int>(state.range(1));
  const colour::ColourPicture picture = Noise(mode);
  const std::string path = (std::filesystem::temp_directory_path() / "quavel-send-bench.wav").string();
  double audioSeconds = 0;
  for (auto _ : state) {
    pic::SampleFeed feed(colour::BuildTransmission(mode, picture, {}), rate);
    pic::SampleFileSink sink(feed, path);
    sink.ToneAt(DeviceTime{0}, 89);
    sink.AdvanceTo(feed.EndTime());
    sink.ToneAt(feed.EndTime(), iface::kNoTone);
    sink.Finish(feed.EndTime());
    audioSeconds = feed.EndTime().Seconds();
  }
  std::filesystem::remove(path);
  state.counters["x_real_time"] =
      benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["audio_s"] = audioSeconds;
}
// Martin 1, PD 290, Scottie DX, Robot 36, Pasokon P7, Robot B/W 8 at 11025 and 48000 Hz.
BENCHMARK(BM_SendToWav)
    ->ArgsProduct({{44, 94, 76, 8, 115, 2}, {11025, 48000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quavel
