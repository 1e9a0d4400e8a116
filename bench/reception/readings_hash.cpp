// A hash of every reading the converter makes of a set of recordings, to
// show that a change to the converter leaves its readings as they were.
//
//   quavel_readings FILE...    one line per recording, then one for all
//
// Each recording is read the ways the programs read it: through the
// recording source at the interface clock's strobes (two strobe phases, and
// a reader that skips ahead now and then), the monitor's plain readings
// (frequency and level), and the loopback's noise-free settings.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/reception/whole_recording.h"
#include "platform/device/audio_backends.h"
#include "platform/device_time.h"
#include "platform/dsp/discriminator.h"
#include "platform/dsp/sample_window.h"

namespace quavel {
namespace {

struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void Add(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void Add(const T& v) {
    Add(&v, sizeof v);
  }
};

std::uint64_t HashRecording(const std::string& path) {
  Fnv fnv;
  const bench::WholeRecording file(path);
  const std::int64_t period = kClockPeriod.Nanoseconds();
  // The device's own path, at two strobe phases and with skips.
  for (const std::int64_t phase : {std::int64_t{0}, period * 37 / 100, std::int64_t{-1}}) {
    auto source = OpenRecording(path);
    std::int64_t ns = phase < 0 ? 0 : phase;
    for (std::int64_t k = 0; !source->Ended(DeviceTime(ns)); ++k) {
      fnv.Add(source->ValueAt(DeviceTime(ns)));
      ns += period;
      if (phase < 0 && k % 997 == 996) ns += 40 * period + 123'457;  // a reader that skips ahead
    }
  }
  const std::int64_t endNs = file.Length() * 1'000'000'000 / file.SampleRate();
  // The monitor's plain readings.
  {
    bench::WholeRecording window(path);
    Discriminator plain(window.SampleRate());
    for (std::int64_t ns = 0; ns < endNs; ns += period) {
      const DiscriminatorReading r = plain.ReadingAt(DeviceTime(ns), window);
      fnv.Add(r.frequencyHz);
      fnv.Add(r.amplitude);
    }
  }
  // The loopback's settings: a short span, no noise rules.
  {
    bench::WholeRecording window(path);
    Discriminator clean(window.SampleRate(), 0.4e-3, false);
    for (std::int64_t ns = 0; ns < endNs; ns += period) fnv.Add(clean.ValueAt(DeviceTime(ns), window));
  }
  return fnv.h;
}

}  // namespace
}  // namespace quavel

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  quavel::Fnv all;
  for (int i = 1; i < argc; ++i) {
    const std::uint64_t h = quavel::HashRecording(argv[i]);
    all.Add(h);
    std::printf("%016llx  %s\n", static_cast<unsigned long long>(h), argv[i]);
    std::fflush(stdout);
  }
  std::printf("%016llx  all\n", static_cast<unsigned long long>(all.h));
  return 0;
}
