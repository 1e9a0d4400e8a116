// Cost of keying: the tone generator's keying in front of the output, over a
// fax picture's worth of tone writes (one a 512 us period, about 139 s of
// device time), against the same writes straight to the output; and one
// key-down and release through the keyer process, with Hamlib's dummy rig
// opened inside the keyer (the time a command takes to reach a rig and the
// read-back to come back, without a rig's own delays).
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/device/audio_backends.h"
#include "platform/device_time.h"
#include "platform/radio/ptt_keyer.h"
#include "platform/radio/ptt_keying.h"

namespace quavel {
namespace {

constexpr int kFaxWrites = 271272;  // periods of a fax picture

// A keyer that does nothing: the keying's own cost.
struct IdleKeyer : KeyerLink {
  void Key() override {}
  void Release(std::int64_t) override {}
  void ForceOff() override {}
  std::vector<KeyerNote> TakeNotes(int) override { return {}; }
};

void WriteFax(ToneSink& sink) {
  DeviceTime t{};
  sink.ToneAt(t, 0);
  for (int i = 0; i < kFaxWrites; ++i) {
    t += kClockPeriod;
    sink.ToneAt(t, static_cast<std::uint8_t>(89 + 4 * (i % 16)));
  }
  sink.ToneAt(t + kClockPeriod, 0xFF);
  sink.Finish(t + kClockPeriod);
}

void BM_FaxToneWritesPlain(benchmark::State& state) {
  for (auto _ : state) {
    auto sink = MakeNoOutput();
    WriteFax(*sink);
  }
  state.SetItemsProcessed(state.iterations() * kFaxWrites);
}
BENCHMARK(BM_FaxToneWritesPlain)->Unit(benchmark::kMillisecond);

void BM_FaxToneWritesKeyed(benchmark::State& state) {
  IdleKeyer keyer;
  SteadyWallClock wall;
  PttSettings settings;
  settings.tail = {};
  for (auto _ : state) {
    KeyingSink sink(MakeNoOutput(), keyer, settings, "bench", nullptr, {}, wall);
    WriteFax(sink);
  }
  state.SetItemsProcessed(state.iterations() * kFaxWrites);
}
BENCHMARK(BM_FaxToneWritesKeyed)->Unit(benchmark::kMillisecond);

void BM_KeyAndReleaseThroughTheKeyer(benchmark::State& state) {
  const RigSetup dummy{1, {{"ptt_type", "RIG"}}, "the dummy rig", {}};
  auto started = Keyer::Start(dummy, DeviceTime::Seconds(60.0));
  if (!std::holds_alternative<std::unique_ptr<Keyer>>(started)) {
    state.SkipWithError(std::get<Refusal>(started).line.c_str());
    return;
  }
  Keyer& keyer = *std::get<std::unique_ptr<Keyer>>(started);
  for (auto _ : state) {
    keyer.Key();
    if (keyer.TakeNotes(1000).empty()) state.SkipWithError("no key note");
    keyer.Release(0);
    if (keyer.TakeNotes(1000).empty()) state.SkipWithError("no release note");
  }
}
BENCHMARK(BM_KeyAndReleaseThroughTheKeyer)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quavel
