// Wall-clock pacing over a fake clock: sleeps only when the device runs
// ahead, re-anchoring after free running, idle catch-up outside actions.
#include "platform/frontend/wall_pacer.h"

#include <gtest/gtest.h>

#include "platform/device/audio_backends.h"
#include "tests/support/fake_clock.h"

namespace quavel {
namespace {

using test::FakeClock;

constexpr std::int64_t kMs = 1'000'000;
// The clocks start at 1 s, not at 0.
constexpr std::int64_t kStartNs = 1'000 * kMs;

TEST(WallClockPacer, SleepsUntilTheWallReachesTheWantedTime) {
  FakeClock clock{kStartNs};
  int pumps = 0;
  WallClockPacer pacer(clock, [&] { ++pumps; });
  pacer.Anchor(DeviceTime::Seconds(5));
  const DeviceTime wanted = DeviceTime::Seconds(5) + DeviceTime{100 * kMs};
  EXPECT_EQ(pacer.Allow(wanted), wanted);
  EXPECT_EQ(clock.slept, 100 * kMs);
  for (std::int64_t s : clock.sleeps) EXPECT_LE(s, kPacerLongestSleep.count());
  EXPECT_GE(pumps, static_cast<int>(clock.sleeps.size()));  // the window stays live while it waits
}

TEST(WallClockPacer, RunsWithinTheSlackAndBehindTheWallWithoutSleeping) {
  FakeClock clock{kStartNs};
  WallClockPacer pacer(clock);
  pacer.Anchor(DeviceTime{});
  EXPECT_EQ(pacer.Allow(kPacerSlack), kPacerSlack);
  clock.now += 50 * kMs;
  EXPECT_EQ(pacer.Allow(DeviceTime{40 * kMs}), DeviceTime{40 * kMs});
  EXPECT_EQ(clock.slept, 0);
  EXPECT_EQ(pacer.WallDeviceTime(), DeviceTime{50 * kMs});
}

TEST(WallClockPacer, ReanchoringForgetsTimeThatRanFree) {
  FakeClock clock{kStartNs};
  WallClockPacer pacer(clock);
  pacer.Anchor(DeviceTime{});
  clock.now += 100 * kMs;  // meanwhile the device ran free to 60 s
  pacer.Anchor(DeviceTime::Seconds(60));
  pacer.Allow(DeviceTime::Seconds(60) + DeviceTime{kMs});
  EXPECT_EQ(clock.slept, 0);
}

TEST(WallClockPacer, AStoppedPacerNeverSleeps) {
  FakeClock clock{kStartNs};
  WallClockPacer pacer(clock);
  pacer.Anchor(DeviceTime{});
  pacer.Stop();
  EXPECT_TRUE(pacer.Stopped());
  pacer.Allow(DeviceTime::Seconds(30));
  EXPECT_EQ(clock.slept, 0);
}

// DevicePacing over the real device with silence in and nothing out.
struct PacedDevice {
  FakeClock clock{kStartNs};
  WallClockPacer pacer{clock};
  InterfaceDevice device{MakeSilence(), MakeNoOutput()};
};

TEST(DevicePacing, OutsideActionsIdleTimeIsCaughtUp) {
  PacedDevice d;
  DevicePacing pacing(d.device, d.pacer, PacingPlan{true, false});
  d.clock.now += 3'000 * kMs;
  pacing.CatchUp();
  EXPECT_EQ(d.device.Now(), DeviceTime::Seconds(3));
}

TEST(DevicePacing, FreeInsideActionsAndReanchoredAfter) {
  PacedDevice d;
  DevicePacing pacing(d.device, d.pacer, PacingPlan{true, false});
  pacing.ActionBegins();
  for (int i = 0; i < 100'000; ++i) d.device.Read(1);  // 0.2 s of accesses at once
  EXPECT_EQ(d.clock.slept, 0);
  const DeviceTime ranTo = d.device.Now();
  d.clock.now += 10 * kMs;
  pacing.CatchUp();  // no effect inside an action
  EXPECT_EQ(d.device.Now(), ranTo);
  pacing.ActionEnds();
  for (int i = 0; i < 100; ++i) d.device.Read(1);
  EXPECT_EQ(d.clock.slept, 0) << "slept to catch up the time that ran free";
  // Paced again: a long run of accesses now takes wall time.
  for (int i = 0; i < 100'000; ++i) d.device.Read(1);
  EXPECT_GT(d.clock.slept, 100 * kMs);
}

TEST(DevicePacing, RealtimeHoldsEngineActionsToTheWall) {
  PacedDevice d;
  DevicePacing pacing(d.device, d.pacer, PacingPlan{false, true});
  for (int i = 0; i < 100'000; ++i) d.device.Read(1);
  EXPECT_EQ(d.clock.slept, 0) << "headless menus are not paced";
  pacing.ActionBegins();
  for (int i = 0; i < 100'000; ++i) d.device.Read(1);
  // 0.2 s of device time; the pacer lets it run the slack ahead.
  const std::int64_t accessesNs = 100'000 * kAccessQuantum.Nanoseconds();
  EXPECT_GE(d.clock.slept, accessesNs - kPacerSlack.Nanoseconds() - kPacerLongestSleep.count());
  EXPECT_LE(d.clock.slept, accessesNs);
}

}  // namespace
}  // namespace quavel
