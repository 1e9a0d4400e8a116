// The first line sync in the converter's readings: pulses one line apart
// after a picture tone, and what is no line sync (silence, header bits, a
// lone pulse, pulses at another spacing); and the device feeding the watch
// from the readings it latches.
#include "platform/device/line_sync_watch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/device/interface_device.h"
#include "platform/interface_registers.h"

namespace quavel::test {
namespace {

constexpr std::uint8_t kSync = 0;     // 1200 Hz and silence read 0
constexpr std::uint8_t kLeader = 155;  // 1900 Hz
constexpr std::uint8_t kBlack = 65;    // 1500 Hz

// A stretch of readings of one value.
struct Stretch {
  double ms;
  std::uint8_t value;
};

// The value at `t` of stretches played one after the other (the last held).
std::uint8_t ValueOf(const std::vector<Stretch>& stretches, DeviceTime t) {
  double at = 0;
  for (const Stretch& s : stretches) {
    at += s.ms;
    if (t < DeviceTime::Seconds(at / 1000)) return s.value;
  }
  return stretches.back().value;
}

double Length(const std::vector<Stretch>& stretches) {
  double ms = 0;
  for (const Stretch& s : stretches) ms += s.ms;
  return ms;
}

// `count` lines of `lineMs`, each a `syncMs` pulse and then black.
std::vector<Stretch> Lines(int count, double lineMs, double syncMs) {
  std::vector<Stretch> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back({syncMs, kSync});
    lines.push_back({lineMs - syncMs, kBlack});
  }
  return lines;
}

std::vector<Stretch> Then(std::vector<Stretch> first, const std::vector<Stretch>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// The watch's answer in ms, reading once a clock period as the receivers do.
std::optional<double> FirstSyncMs(const std::vector<Stretch>& stretches, double lineMs) {
  LineSyncWatch watch(DeviceTime::Seconds(lineMs / 1000));
  const DeviceTime end = DeviceTime::Seconds(Length(stretches) / 1000);
  for (DeviceTime t{}; t < end; t += kClockPeriod) watch.Take(t, ValueOf(stretches, t));
  if (!watch.FirstLineSync()) return std::nullopt;
  return watch.FirstLineSync()->Seconds() * 1000;
}

TEST(LineSyncWatch, FindsThePicturesFirstLineSyncAndNothingElse) {
  const double line = 428.22;  // Scottie 1
  // A mode header: leader, a 10 ms break, leader, then 30 ms bits of 1100
  // and 1200 Hz (both read 0) between bits of 1300 Hz.
  const std::vector<Stretch> header{{300, kLeader}, {10, kSync},  {300, kLeader}, {30, kSync}, {30, 20},
                                    {30, kSync},    {60, kSync},  {30, 20},       {90, 20},    {30, kSync}};
  const double headerMs = Length(header);
  const struct {
    const char* what;
    std::vector<Stretch> readings;
    double lineMs;
    std::optional<double> firstMs;  // the end of the first line's pulse
  } cases[] = {
      {"lines after a header", Then(Then(header, {{50, kBlack}}), Lines(5, line, 9)), line, headerMs + 50 + 9},
      {"silence, then lines", Then({{2000, kSync}, {100, kLeader}}, Lines(5, line, 9)), line, 2100 + 9},
      {"fax lines of its own period", Then({{500, kBlack}}, Lines(4, 267.264, 5.12)), 267.264, 500 + 5.12},
      {"silence alone", {{5000, kSync}}, line, std::nullopt},
      {"a header and leader alone", Then(header, {{2000, kLeader}}), line, std::nullopt},
      {"one pulse", Then({{100, kBlack}}, Lines(1, line, 9)), line, std::nullopt},
      {"lines of another mode", Then({{100, kBlack}}, Lines(5, 277.692, 9)), line, std::nullopt},
      {"pulses as long as header bits", Then({{100, kBlack}}, Lines(5, line, 30)), line, std::nullopt},
      {"a click between two lines",
       Then({{100, kBlack}, {9, kSync}, {200, kBlack}, {1, kSync}, {line - 210, kBlack}}, Lines(3, line, 9)), line, 109},
  };
  for (const auto& c : cases) {
    const std::optional<double> first = FirstSyncMs(c.readings, c.lineMs);
    ASSERT_EQ(first.has_value(), c.firstMs.has_value()) << c.what;
    if (first) {
      EXPECT_NEAR(*first, *c.firstMs, 0.6) << c.what;  // within one reading
    }
  }
}

// Pulses one Scottie 1 line apart after a leader, as a converter.
class PulseSource : public ConverterSource {
 public:
  std::uint8_t ValueAt(DeviceTime t) override {
    if (t < DeviceTime::Milliseconds(100)) return kLeader;
    const std::int64_t inLine = (t - DeviceTime::Milliseconds(100)).Nanoseconds() % 428'220'000;
    return inLine < 9'000'000 ? kSync : kBlack;
  }
  bool Ended(DeviceTime) const override { return false; }
};

class NoOutput : public ToneSink {
 public:
  void ToneAt(DeviceTime, std::uint8_t) override {}
  void AdvanceTo(DeviceTime) override {}
  void Finish(DeviceTime) override {}
};

// The readings the device latches at each strobe, and only those, reach the
// watch; a new watch starts afresh.
TEST(LineSyncWatch, TheDeviceWatchesTheReadingsItLatches) {
  InterfaceDevice device(std::make_unique<PulseSource>(), std::make_unique<NoOutput>());
  const auto readFor = [&](DeviceTime span, bool strobe) {
    const DeviceTime until = device.Now() + span;
    while (device.Now() < until) {
      if (strobe) {
        device.Write(iface::kControlOffset, iface::kControlStrobeByte);
        device.Write(iface::kControlOffset, iface::kControlIdleByte);
      } else {
        device.Read(iface::kStatusOffset);
      }
    }
  };
  EXPECT_EQ(device.FirstLineSync(), std::nullopt);  // no watch
  device.WatchLineSyncs(DeviceTime(428'220'000));
  readFor(DeviceTime::Seconds(1.5), false);
  EXPECT_EQ(device.FirstLineSync(), std::nullopt);  // nothing latched
  readFor(DeviceTime::Seconds(1.0), true);
  ASSERT_TRUE(device.FirstLineSync());
  // The pulses end at 100 + 9 ms + k lines; the first latched after 1.5 s.
  EXPECT_NEAR(device.FirstLineSync()->Seconds(), 0.109 + 4 * 0.42822, 0.001);
  device.WatchLineSyncs(DeviceTime(428'220'000));
  EXPECT_EQ(device.FirstLineSync(), std::nullopt);
}

}  // namespace
}  // namespace quavel::test
