// The headless station: when its operator gives the running action its "q",
// and that the engine finds the interface at the station's port base.
#include "app/common/headless_station.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/fax_windows.h"
#include "platform/device/audio_backends.h"

namespace quavel {
namespace {

constexpr DeviceTime Periods(std::int64_t n) { return DeviceTime(n * kClockPeriod.Nanoseconds()); }
constexpr DeviceTime kStartWindow = Periods(kFaxStartWindowPeriods);

struct QuitCase {
  std::string name;
  bool atInputEnd;
  std::optional<DeviceTime> after;
  bool stopSet;
  std::uint8_t engineMode;
  DeviceTime earliest, latest;  // the device time the action must end within
};

// Receptions on silence (an input that has always ended); the fax start
// detector reads the key once a window, the SSTV sync wait once a period.
TEST(HeadlessStation, EachQuitRuleEndsAReceptionAtTheFirstPollItHolds) {
  const DeviceTime bound = DeviceTime::Milliseconds(500);
  const QuitCase cases[] = {
      {"input ended", true, std::nullopt, false, 2, DeviceTime(), kStartWindow},
      {"stop set", false, std::nullopt, true, 2, DeviceTime(), kStartWindow},
      {"time passed, fax", false, bound, false, 1, bound, bound + kStartWindow + Periods(2)},
      {"time passed, SSTV", false, bound, false, 11, bound, bound + Periods(4)},
  };
  for (const QuitCase& c : cases) {
    const std::atomic<bool> stop{c.stopSet};
    QuitRule rule;
    rule.atInputEnd = c.atInputEnd;
    rule.after = c.after;
    rule.stop = &stop;
    HeadlessStation station(MakeSilence(), MakeNoOutput(), rule);
    if (c.engineMode < 10) PrepareFaxScreen(station);
    else PrepareSstvScreen(station);
    station.Run(c.engineMode);
    EXPECT_TRUE(station.keyboard.QuitGiven()) << c.name;
    EXPECT_GE(station.device.Now(), c.earliest) << c.name;
    EXPECT_LE(station.device.Now(), c.latest) << c.name;
  }
}

// A transmission's input is silence, which has always ended: the input-end
// rule must not stop it, so it runs exactly as long as with no rule at all.
TEST(HeadlessStation, AnEndedInputGivesATransmissionNoQuit) {
  QuitRule atEnd;
  atEnd.atInputEnd = true;
  for (const std::uint8_t mode : {3, 20}) {
    HeadlessStation ruled(MakeSilence(), MakeNoOutput(), atEnd);
    HeadlessStation free(MakeSilence(), MakeNoOutput());
    ruled.Run(mode);
    free.Run(mode);
    EXPECT_FALSE(ruled.keyboard.QuitGiven()) << int(mode);
    EXPECT_EQ(ruled.device.Now(), free.device.Now()) << int(mode);
    EXPECT_GT(ruled.device.Now(), DeviceTime::Seconds(5)) << int(mode);  // well past its first line
  }
}

// The engine takes the port from the parameter block the station writes: on
// any other port it would find no device, and the device's time (moved only
// by register accesses) would stay at 0.
TEST(HeadlessStation, TheEngineReachesTheDeviceAtTheStationsPortBase) {
  for (const PortAddress base : {PortAddress{0x378}, PortAddress{0x278}, PortAddress{0x3BC}}) {
    HeadlessStation station(MakeSilence(), MakeNoOutput(), QuitRule{}, base);
    PrepareFaxScreen(station);
    station.Run(9);  // one converter sample into the parameter block
    EXPECT_GT(station.device.Now(), DeviceTime()) << std::hex << base;
    EXPECT_EQ(station.banks[kParamBank][1], base & 0xFF) << std::hex << base;
    EXPECT_EQ(station.banks[kParamBank][2], base >> 8) << std::hex << base;
  }
}

}  // namespace
}  // namespace quavel
