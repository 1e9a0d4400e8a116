// The live time window over a fake stream whose positions follow a fake wall
// clock in blocks, as a sound card delivers them: device time never runs
// ahead of the captured audio, stays within the playback buffer, jumps
// forward after idling, and the wait sleeps (recorded) instead of spinning.
#include "platform/device/live_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/device/audio_backends.h"
#include "tests/support/fake_clock.h"

namespace quavel {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Wall time that only moves when the window sleeps; every sleep is recorded.
using test::FakeClock;

// A stream that delivers one block of audio every `blockNs` of wall time,
// starting at wall time `startNs`; `lagNs` is the converter's look-ahead.
class FakeStream : public LiveStream {
 public:
  explicit FakeStream(FakeClock& clock) : clock_(clock) {}
  std::optional<DeviceTime> CaptureLimit() override {
    if (!capture) return std::nullopt;
    if (frozen) return *frozen;
    return DeviceTime{Delivered() - lagNs};
  }
  std::optional<DeviceTime> PlaybackPosition() override {
    if (!playback || !sounding) return std::nullopt;
    return DeviceTime{Delivered() - playbackOffsetNs};
  }
  // Stream time delivered so far (whole blocks).
  std::int64_t Delivered() const {
    const std::int64_t elapsed = clock_.now - startNs;
    return elapsed < 0 ? 0 : (elapsed / blockNs) * blockNs;
  }

  bool capture = true;
  bool playback = false;
  bool sounding = true;
  std::int64_t blockNs = 23 * kMs;
  std::int64_t lagNs = 6 * kMs;
  std::int64_t startNs = 0;
  std::int64_t playbackOffsetNs = 0;
  std::optional<DeviceTime> frozen;  // a stalled capture stands here

 private:
  FakeClock& clock_;
};

struct Window {
  FakeClock clock;
  FakeStream stream{clock};
  LiveWindow window{stream, clock};
};

TEST(LiveWindow, DeviceTimeNeverRunsAheadOfTheCapturedAudio) {
  Window w;
  // A device stepping by the access quantum through two seconds of audio.
  DeviceTime t{};
  while (t < DeviceTime::Seconds(2)) {
    const DeviceTime wanted = t + kAccessQuantum;
    t = w.window.Allow(wanted);
    ASSERT_EQ(t, wanted);  // no jump: the device kept up
    ASSERT_LE(t, *w.stream.CaptureLimit()) << "ran ahead of the capture at " << t.Nanoseconds();
  }
  // It waited for the audio to arrive: the wall has reached the device time.
  EXPECT_GE(w.clock.now, t.Nanoseconds() + w.stream.lagNs - w.stream.blockNs);
}

TEST(LiveWindow, WaitingSleepsInBoundedStepsWithoutSpinning) {
  Window w;
  w.stream.startNs = 0;
  // One access just past the first block: it must wait one whole block.
  const DeviceTime wanted{w.stream.blockNs - w.stream.lagNs + 1};
  EXPECT_EQ(w.window.Allow(wanted), wanted);
  ASSERT_FALSE(w.clock.sleeps.empty());
  for (std::int64_t s : w.clock.sleeps) {
    EXPECT_GE(s, kLiveShortestSleep.count());
    EXPECT_LE(s, kLiveLongestSleep.count());
  }
  // Sleeping through two blocks of 23 ms takes at most one sleep per ms of it.
  EXPECT_LE(static_cast<std::int64_t>(w.clock.sleeps.size()), 2 * w.stream.blockNs / kLiveShortestSleep.count() + 1);
  EXPECT_LE(w.clock.now, 2 * w.stream.blockNs + kLiveLongestSleep.count());
}

TEST(LiveWindow, NoSleepWhileTheDeviceIsBehindTheStream) {
  Window w;
  w.clock.now = 500 * kMs;
  for (std::int64_t us : {0, 100, 400'000}) {
    const DeviceTime wanted = DeviceTime::Microseconds(us);
    EXPECT_EQ(w.window.Allow(wanted), wanted);
  }
  EXPECT_TRUE(w.clock.sleeps.empty());
}

TEST(LiveWindow, JumpsForwardAfterIdlingOnlyWhenFarBehind) {
  const struct {
    std::int64_t behindNs;
    bool jumps;
  } cases[] = {
      {0, false},
      {kLiveJumpBehind.Nanoseconds() / 2, false},
      {kLiveJumpBehind.Nanoseconds(), false},
      {kLiveJumpBehind.Nanoseconds() + kMs, true},
      {60'000 * kMs, true},  // a minute in a menu
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behindNs);
    Window w;
    w.clock.now = 120'000 * kMs;  // the stream has run for two minutes
    const DeviceTime live = *w.window.LivePosition();
    const DeviceTime wanted = live - DeviceTime{c.behindNs};
    const DeviceTime got = w.window.Allow(wanted);
    EXPECT_EQ(got, c.jumps ? live : wanted);
    EXPECT_TRUE(w.clock.sleeps.empty());
  }
}

TEST(LiveWindow, ThePlaybackBoundHoldsTheDeviceNearThePlayingSample) {
  Window w;
  w.stream.capture = false;
  w.stream.playback = true;
  w.stream.playbackOffsetNs = 80 * kMs;  // the tone started 80 ms ahead of the playing sample
  w.clock.now = 1'000 * kMs;
  DeviceTime t = *w.stream.PlaybackPosition();
  // A transmission stepping through two seconds.
  const DeviceTime end = t + DeviceTime::Seconds(2);
  while (t < end) {
    t = w.window.Allow(t + DeviceTime::Microseconds(256));
    const DeviceTime playing = *w.stream.PlaybackPosition();
    ASSERT_LE(t - playing, kPlaybackBuffer);
  }
  EXPECT_FALSE(w.clock.sleeps.empty());
  // While the tone generator is silent, nothing holds the device.
  w.stream.sounding = false;
  const std::size_t sleeps = w.clock.sleeps.size();
  const DeviceTime far = t + DeviceTime::Seconds(30);
  EXPECT_EQ(w.window.Allow(far), far);
  EXPECT_EQ(w.clock.sleeps.size(), sleeps);
}

TEST(LiveWindow, CaptureAndPlaybackTogetherTakeTheEarlierBound) {
  Window w;
  w.stream.playback = true;
  w.clock.now = 10'000 * kMs;
  const struct {
    std::int64_t playbackOffsetNs;  // how far the playback lags the capture
    bool captureBinds;
  } cases[] = {{0, true}, {kPlaybackBuffer.Nanoseconds() + 50 * kMs, false}};
  for (const auto& c : cases) {
    w.stream.playbackOffsetNs = c.playbackOffsetNs;
    const DeviceTime capture = *w.stream.CaptureLimit();
    const DeviceTime bound = *w.stream.PlaybackPosition() + kPlaybackBuffer;
    EXPECT_EQ(*w.window.LivePosition(), c.captureBinds ? capture : bound);
  }
}

TEST(LiveWindow, AStalledStreamStopsWaitsAfterOneSecondThenRecovers) {
  Window w;
  w.clock.now = 300 * kMs;
  w.stream.frozen = DeviceTime{200 * kMs};
  const DeviceTime wanted{200 * kMs + 1};
  EXPECT_EQ(w.window.Allow(wanted), wanted);
  EXPECT_TRUE(w.window.Stopped());
  EXPECT_GE(w.clock.now - 300 * kMs, kLiveStall.count());
  EXPECT_LE(w.clock.now - 300 * kMs, kLiveStall.count() + kLiveLongestSleep.count());
  // Still stalled: the next access does not wait another second.
  const std::size_t sleeps = w.clock.sleeps.size();
  w.window.Allow(wanted + kAccessQuantum);
  EXPECT_EQ(w.clock.sleeps.size(), sleeps);
  // The stream moves again: waits work again.
  w.stream.frozen.reset();
  w.window.Allow(DeviceTime{w.stream.Delivered()});
  EXPECT_FALSE(w.window.Stopped());
}

// A sound server may take most of a second, or more, to deliver a fresh
// stream's first samples: that is no stall. And a stall, once the stream
// moves on, is over for a wait that only asks Stopped (a clock wait does).
TEST(LiveWindow, AStreamsFirstSamplesMayTakeLongerAndAStallEndsWhenItMoves) {
  Window w;
  w.stream.startNs = 1800 * kMs;  // nothing at all for 1.8 s
  const DeviceTime first{kAccessQuantum};
  EXPECT_EQ(w.window.Allow(first), first);
  EXPECT_FALSE(w.window.Stopped());
  EXPECT_GE(w.clock.now, 1800 * kMs) << "the wait gave up before the first samples";

  w.stream.frozen = DeviceTime{w.stream.Delivered() - w.stream.lagNs};
  w.window.Allow(*w.stream.frozen + kAccessQuantum);
  ASSERT_TRUE(w.window.Stopped());
  EXPECT_TRUE(w.window.Stopped()) << "asked again while the stream stands still";
  w.stream.frozen.reset();
  w.clock.now += w.stream.blockNs;
  EXPECT_FALSE(w.window.Stopped());
}

TEST(LiveWindow, PumpsBetweenSleepsAndAStopEndsTheWait) {
  Window w;
  int pumps = 0;
  w.window.SetPump([&] {
    if (++pumps == 3) w.window.Stop();
  });
  const DeviceTime wanted = DeviceTime::Seconds(10);
  EXPECT_EQ(w.window.Allow(wanted), wanted);
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(w.clock.sleeps.size(), 2u);
  EXPECT_TRUE(w.window.Stopped());
  // Stopped for good: no more waiting at all.
  EXPECT_EQ(w.window.Allow(DeviceTime::Seconds(20)), DeviceTime::Seconds(20));
  EXPECT_EQ(w.clock.sleeps.size(), 2u);
}

// The device's clock waits, paced by the window: a paced PollUntil moves in
// clock halves, each allowed by the window, so the device never passes the
// captured audio even inside one long wait.
TEST(LiveWindow, TheDevicesClockWaitsStayBehindTheCapture) {
  Window w;
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  device.SetPacer(&w.window);
  for (int period = 0; period < 2000; ++period) {
    ASSERT_TRUE(device.PollUntil(1, 0x08, 0x08).has_value());
    ASSERT_TRUE(device.PollUntil(1, 0x08, 0x00).has_value());
    ASSERT_LE(device.Now(), *w.stream.CaptureLimit());
  }
  EXPECT_GE(device.Now(), kClockPeriod + DeviceTime{kClockPeriod.Nanoseconds() * 1998});
}

}  // namespace
}  // namespace quavel
