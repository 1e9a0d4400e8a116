// The converter's tuning offset over a recording, read as the device reads
// it (one reading a clock period), printed once a second of audio and
// wherever the offset taken out changes:
//
//   quavel_tuning FILE...    "FILE  second  measured  taken-out  error  pulses"
//
// and at the end of each file the offset MeasureOffset gives over the whole.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/reception/whole_recording.h"
#include "platform/device_time.h"
#include "platform/dsp/discriminator.h"
#include "platform/dsp/offset_estimator.h"

namespace quavel {
namespace {

void Trace(const std::string& path) {
  bench::WholeRecording audio(path);
  if (!audio.Opened()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return;
  }
  Discriminator converter(audio.SampleRate());
  const std::int64_t period = kClockPeriod.Nanoseconds();
  const std::int64_t endNs = audio.Length() * 1'000'000'000 / audio.SampleRate();
  std::int64_t nextSecond = 0;
  double taken = 0;
  for (std::int64_t ns = 0; ns < endNs; ns += period) {
    converter.ValueAt(DeviceTime(ns), audio);
    const OffsetEstimator& tuning = converter.Tuning();
    if (ns < nextSecond && tuning.CorrectionHz() == taken) continue;
    taken = tuning.CorrectionHz();
    std::printf("%s  %7.3f  %s  %+7.2f  +-%.2f  %d\n", path.c_str(), static_cast<double>(ns) * 1e-9,
                tuning.OffsetHz() ? std::to_string(*tuning.OffsetHz()).c_str() : "none", tuning.CorrectionHz(),
                tuning.ErrorHz(), tuning.PulsesSeen());
    if (ns >= nextSecond) nextSecond += 1'000'000'000;
  }
  bench::WholeRecording whole(path);
  const auto offset = MeasureOffset(whole, 0, whole.Length());
  std::printf("%s  whole  %s\n", path.c_str(), offset ? std::to_string(*offset).c_str() : "none");
}

}  // namespace
}  // namespace quavel

int main(int argc, char** argv) {
  const std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.empty()) std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
  for (const std::string& path : paths) quavel::Trace(path);
  return paths.empty() ? 2 : 0;
}
