// Pacing of whole engine actions: QUAVEL_PACE=realtime holds a reception of a
// recording to the wall clock (a fake one) without changing the picture, and
// with live audio the sound card's window paces the device inside and
// outside actions, idle time being caught up to the live position.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/common/headless_station.h"
#include "platform/device/audio_backends.h"
#include "platform/device/live_window.h"
#include "platform/frontend/wall_pacer.h"
#include "tests/support/fake_clock.h"
#include "tests/support/sstv_signal.h"
#include "tests/support/test_rig.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// The clocks start at 5 s, not at 0.
constexpr std::int64_t kStartNs = 5'000 * kMs;

// Receives mode 11 from `wav` with the device paced by `plan` over `clock`;
// returns the frame.
BankBytes Receive(const std::string& wav, PacingPlan plan, FakeClock& clock, DeviceTime& deviceTime) {
  HeadlessStation station(OpenRecording(wav), MakeNoOutput());
  PrepareSstvScreen(station);
  WallClockPacer pacer(clock);
  DevicePacing pacing(station.device, pacer, plan);
  pacing.ActionBegins();
  station.Run(11);
  pacing.ActionEnds();
  station.device.SetPacer(nullptr);
  deviceTime = station.device.Now();
  return station.banks[kFrameBank];
}

TEST(RealtimePace, ARecordingIsReceivedAtItsOwnPaceAndAlike) {
  const TempDir dir;
  const auto schedule = SstvSignal(SstvTestMode::RobotBw8, [](int, int dot, int line) { return (dot + line) % 61; });
  ASSERT_TRUE(WriteToneWav("rec.wav", schedule));
  double seconds = 0;
  for (const auto& s : schedule) seconds += s.seconds;

  FakeClock fastClock{kStartNs}, realClock{kStartNs};
  DeviceTime fastEnd{}, realEnd{};
  const BankBytes fast = Receive("rec.wav", PacingPlan{false, false}, fastClock, fastEnd);
  const BankBytes real = Receive("rec.wav", PacingPlan{false, true}, realClock, realEnd);

  EXPECT_EQ(fastClock.now, 5'000 * kMs) << "fast pace never waits";
  // Realtime: the wall ran with the device, to within the pacer's slack.
  const std::int64_t wallNs = realClock.now - 5'000 * kMs;
  EXPECT_GE(wallNs, realEnd.Nanoseconds() - kPacerSlack.Nanoseconds());
  EXPECT_LE(wallNs, realEnd.Nanoseconds() + kPacerLongestSleep.count());
  EXPECT_LE(realClock.longest, kPacerLongestSleep.count());
  // The picture's 100 lines took as long as they last on the air.
  const double pictureSeconds = PictureStartSeconds(SstvTestMode::RobotBw8) + 100 * LineSeconds(SstvTestMode::RobotBw8);
  EXPECT_GT(wallNs, static_cast<std::int64_t>((pictureSeconds - 0.1) * 1e9));
  EXPECT_LT(wallNs, static_cast<std::int64_t>(seconds * 1e9));
  // Pacing only delays: the same device times, the same picture.
  EXPECT_EQ(realEnd, fastEnd);
  EXPECT_TRUE(fast == real);
}

// A live stream standing at a settable position.
class StillStream : public LiveStream {
 public:
  std::optional<DeviceTime> CaptureLimit() override { return capture; }
  std::optional<DeviceTime> PlaybackPosition() override { return std::nullopt; }
  DeviceTime capture{};
};

TEST(LivePacing, TheLiveWindowPacesAlwaysAndIdleTimeCatchesUpToIt) {
  FakeClock clock{kStartNs};
  StillStream stream;
  LiveWindow live(stream, clock);
  WallClockPacer pacer(clock);
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  for (PacingPlan plan : {PacingPlan{false, false}, PacingPlan{true, true}}) {
    DevicePacing pacing(device, pacer, plan, &live);
    stream.capture = device.Now() + DeviceTime::Seconds(3);  // the shell sat three seconds in a menu
    pacing.CatchUp();
    EXPECT_EQ(device.Now(), stream.capture);
    pacing.ActionBegins();
    stream.capture = device.Now() + DeviceTime::Seconds(1);
    pacing.CatchUp();  // no effect inside an action
    EXPECT_EQ(device.Now(), stream.capture - DeviceTime::Seconds(1));
    // Inside the action the window holds the device: accesses that would
    // pass a capture that does not move wait for it until it counts as stalled.
    stream.capture = device.Now() + DeviceTime::Microseconds(100);
    const std::int64_t before = clock.now;
    for (int i = 0; i < 1000; ++i) device.Read(1);
    EXPECT_GE(clock.now - before, kLiveStall.count());
    EXPECT_TRUE(live.Stopped());
    pacing.ActionEnds();
    stream.capture = device.Now() + DeviceTime::Seconds(1);  // it moves again
    device.Read(1);
    EXPECT_FALSE(live.Stopped());
  }
  device.SetPacer(nullptr);
}

}  // namespace
}  // namespace quavel::test
