// The colour receiver on every colour mode: wall time as a multiple of the
// picture's time on the air ("x_realtime"), the sender's picture made at
// 11025 Hz and held in memory; and PD 290 at 48000 Hz received in a child
// process from audio made on demand, its peak resident memory ("peak_MB",
// the child's resource usage; "before_MB": the same just before receiving,
// what the child took over from the benchmark and the sender's tone list
// included; "receiver_MB": what receiving added).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "bench/colour/audio.h"
#include "colour/colour_receiver.h"
#include "colour/fm_synth.h"
#include "colour/transmission.h"

namespace quavel::colour {
namespace {

ColourPicture Gradients(const ColourMode& mode) {
  ColourPicture p = ColourPicture::Black(mode.width, mode.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.Set(x, y, Rgb{static_cast<std::uint8_t>(x * 255 / p.width), static_cast<std::uint8_t>(y * 255 / p.height), 128});
  return p;
}

// Samples made as they are asked for, the last kKept of them held.
class MadeWindow final : public SampleWindow {
 public:
  MadeWindow(const std::vector<ToneSegment>& tones, int rateHz) : synth_(tones, rateHz, 0.35), rate_(rateHz) {}
  const float* Samples(std::int64_t first, int count) override {
    while (base_ + static_cast<std::int64_t>(held_.size()) < first + count && !synth_.Done()) {
      const std::size_t at = held_.size();
      held_.resize(at + 4096);
      held_.resize(at + synth_.Render(std::span<float>(held_).subspan(at)));
    }
    if (first - base_ > kKept) {
      const std::int64_t drop = first - base_ - kKept / 2;
      held_.erase(held_.begin(), held_.begin() + drop);
      base_ += drop;
    }
    out_.assign(static_cast<std::size_t>(count), 0.0f);
    for (int k = 0; k < count; ++k) {
      const std::int64_t i = first + k - base_;
      if (i >= 0 && i < static_cast<std::int64_t>(held_.size())) out_[static_cast<std::size_t>(k)] = held_[static_cast<std::size_t>(i)];
    }
    return out_.data();
  }
  int SampleRate() const override { return rate_; }

 private:
  static constexpr std::int64_t kKept = 1 << 16;
  FmSynthesiser synth_;
  int rate_;
  std::int64_t base_ = 0;
  std::vector<float> held_, out_;
};

void BM_ReceiveColour(benchmark::State& state) {
  const ColourMode& mode = kColourModes[static_cast<std::size_t>(state.range(0))];
  constexpr int kRate = 11025;
  const Transmission plan = BuildTransmission(mode, Gradients(mode), {});
  const bench::Audio audio{kRate, Synthesise(plan.tones, kRate, 0.35)};
  const ColourStart start = StartAfterHeader(mode, kVisHeaderMs / 1000);
  double wall = 0;
  for (auto _ : state) {
    bench::AudioWindow window(audio);
    const auto begin = std::chrono::steady_clock::now();
    // range(1): 1 the tuning measured (the default), 0 an offset of 0 given.
    const ColourReception got = ReceiveColour(
        window, mode, start,
        {.offsetHz = state.range(1) ? std::nullopt : std::optional<double>(0),
         .endSample = static_cast<std::int64_t>(audio.samples.size())});
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    benchmark::DoNotOptimize(got.picture.rgb.data());
  }
  state.SetLabel("VIS " + std::to_string(mode.visCode) + (state.range(1) ? ", tuning measured" : ", offset given"));
  state.counters["x_realtime"] = PictureSeconds(mode) * static_cast<double>(state.iterations()) / wall;
}
BENCHMARK(BM_ReceiveColour)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(kColourModes.size()) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

double ResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_Pd290At48kMemory(benchmark::State& state) {
  const ColourMode& pd290 = *ColourModeOfVis(94);
  for (auto _ : state) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) state.SkipWithError("no pipe");
    const pid_t child = fork();
    if (child == 0) {
      close(pipeFds[0]);
      const Transmission plan = BuildTransmission(pd290, Gradients(pd290), {});
      const double before = ResidentMb();
      MadeWindow window(plan.tones, 48000);
      const ColourReception got = ReceiveColour(window, pd290, StartAfterHeader(pd290, kVisHeaderMs / 1000),
                                                {.endSample = static_cast<std::int64_t>(plan.Seconds() * 48000)});
      benchmark::DoNotOptimize(got.picture.rgb.data());
      [[maybe_unused]] const auto written = write(pipeFds[1], &before, sizeof before);
      _exit(0);
    }
    close(pipeFds[1]);
    double before = 0;
    [[maybe_unused]] const auto got = read(pipeFds[0], &before, sizeof before);
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.counters["before_MB"] = before;
    state.counters["receiver_MB"] = static_cast<double>(usage.ru_maxrss) / 1024 - before;
  }
}
BENCHMARK(BM_Pd290At48kMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quavel::colour
