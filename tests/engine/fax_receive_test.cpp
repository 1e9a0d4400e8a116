// Fax reception against the scripted interface: the start detector's window
// limits and dark run, live and recorded line timing, the bank crossing, and
// the quit polls. Expected pictures come from the script's own signal model.
#include "engine/fax_receive.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/primitives.h"
#include "tests/engine/engine_rig.h"

namespace quavel::test {
namespace {

constexpr std::uint8_t kDark = 103;   // the lightest dark value (level 4)
constexpr std::uint8_t kLight = 104;  // the darkest light value (level 5)
constexpr std::uint8_t kSync = 0;
constexpr int kWindow = 488;
constexpr int kStartWait = 13671;
constexpr int kLinePeriods = 522;

// One detector window: optionally one dark sample first, then `changes`
// cycles of 3 light and 3 dark samples, dark to the end.
std::vector<std::uint8_t> Window(int changes, bool startsDark) {
  std::vector<std::uint8_t> w;
  if (startsDark) w.push_back(kDark);
  for (int i = 0; i < changes; ++i) {
    w.insert(w.end(), 3, kLight);
    w.insert(w.end(), 3, kDark);
  }
  w.resize(kWindow, kDark);
  return w;
}

// A grey level that changes from period to period in a way no fixed offset
// repeats: a test picture written as a function of time.
std::uint8_t LevelAtPeriod(std::int64_t p) { return static_cast<std::uint8_t>((p * 7 + p / 13 + p / 511) % 16); }

// Fills FaxPlane, its spare area and the picture area with marks.
void MarkEverything(EngineRig& r) {
  r.rig.banks[kFaxBankLow].fill(0xA7);
  r.rig.banks[kFaxBankHigh].fill(0xA7);
  r.rig.display.FillBox(0, 0, 639, 479, 9);
}

class FaxReceive : public ::testing::Test {
 protected:
  std::unique_ptr<EngineRig> r = std::make_unique<EngineRig>();
};

TEST_F(FaxReceive, DetectorWindowLimits) {
  struct Case {
    int changes;
    bool startsDark;
    bool passes;
  };
  for (const Case c : {Case{58, false, false}, Case{59, false, true}, Case{61, false, true}, Case{63, false, true},
                       Case{64, false, false}, Case{0, false, false}, Case{58, true, false}, Case{59, true, true}}) {
    auto rig = std::make_unique<EngineRig>();
    std::vector<std::uint8_t> script = Window(c.changes, c.startsDark);
    // A second window that would pass if the level were carried over from
    // the first one, which ends light: it starts dark with 58 changes.
    script.back() = kLight;
    const auto second = Window(58, true);
    script.insert(script.end(), second.begin(), second.end());
    rig->device.SetValues(script, kLight);
    rig->keys.At(1, U'q');  // waiting from the second poll on
    rig->Run(1);
    // A failed window goes back to the key poll at once; a passed one polls
    // next after the 13671-period wait.
    const std::int64_t expected = c.passes ? kWindow - 1 + kStartWait : kWindow - 1;
    EXPECT_EQ(rig->device.Period(), expected) << c.changes << (c.startsDark ? " dark first" : "");
  }
}

TEST_F(FaxReceive, LevelCarriedOverBetweenWindowsIsDark) {
  // Window 1 fails and ends light; window 2 starts dark and has 58 changes.
  // Only a carried-over light level would make it 59.
  std::vector<std::uint8_t> script(kWindow, kLight);
  const auto second = Window(58, true);
  script.insert(script.end(), second.begin(), second.end());
  r->device.SetValues(script, kLight);
  r->keys.At(2 * kWindow - 1, U'q');
  r->Run(2);
  EXPECT_EQ(r->device.Period(), 2 * kWindow - 1);
}

TEST_F(FaxReceive, ReceptionStartsAfterSixDarkSamplesInARow) {
  std::vector<std::uint8_t> script = Window(61, false);
  script.resize(kWindow + kStartWait, kLight);
  // After the wait: light, five dark, light (not enough), then six dark.
  const std::int64_t firstAfterWait = static_cast<std::int64_t>(script.size());
  for (std::uint8_t v : {kLight, kDark, kDark, kDark, kDark, kDark, kLight, kDark, kDark, kDark, kDark, kDark, kDark})
    script.push_back(v);
  r->device.SetValues(script, kLight);
  r->device.stopAtPeriod = firstAfterWait + 200;
  r->Run(1);
  // The strobes run without a gap through the dark wait; the live line
  // loop then waits 10 periods before its first pixel.
  const auto& strobes = r->device.strobePeriods;
  std::size_t gap = 0;
  for (std::size_t i = 1; i < strobes.size() && gap == 0; ++i)
    if (strobes[i - 1] >= firstAfterWait && strobes[i] != strobes[i - 1] + 1) gap = i;
  ASSERT_GT(gap, 0u);
  EXPECT_EQ(strobes[gap - 1], firstAfterWait + 12);   // the dark run's last sample
  EXPECT_EQ(strobes[gap], firstAfterWait + 12 + 11);  // pixel 0 of the first line
}

TEST_F(FaxReceive, DarkWaitPollsTheQuitKeyPerSample) {
  std::vector<std::uint8_t> script = Window(60, false);
  r->device.SetValues(script, kLight);  // light for ever after the window
  // A "q" typed during the 13671-period wait is read at the first poll after it.
  r->keys.At(kWindow + 100, U'q');
  r->Run(1);
  EXPECT_EQ(r->device.Period(), kWindow - 1 + kStartWait);
  EXPECT_EQ(r->keys.taken, 1);
}

// Live manual start: sync in periods 0..9, picture from period 10 on. The
// pulse is seen to end in period 10; pixel x of line y is then sampled in
// period 10 + 522y + 11 + x.
TEST_F(FaxReceive, LiveLinesAreTimedFromTheEndOfTheFirstSyncPulse) {
  MarkEverything(*r);
  r->device.SetValueFunction([](std::int64_t p) { return p < 10 ? kSync : RawForLevel(LevelAtPeriod(p)); });
  r->Run(5);
  EXPECT_EQ(r->engine.state.mode, 1);
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 512; ++x) {
      const std::uint8_t level = LevelAtPeriod(10 + 522 * y + 11 + x);
      wrong += r->PlanePixel(x, y) != level;
      wrong += r->ScreenDot(128 + x, y) != level;
    }
  EXPECT_EQ(wrong, 0);
  // The spare area after the picture and the command column are untouched.
  for (int i = 0xE000; i < 0x10000; ++i) ASSERT_EQ(r->rig.banks[kFaxBankHigh][i], 0xA7) << i;
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(r->ScreenDot(x, y), 9);
  // Line 255 ends at 6000h:FFFFh, line 256 begins at 7000h:0000h.
  EXPECT_EQ(r->rig.banks[kFaxBankLow][0xFFFF],
            LevelAtPeriod(10 + 522 * 255 + 11 + 510) * 16 + LevelAtPeriod(10 + 522 * 255 + 11 + 511));
  EXPECT_EQ(r->rig.banks[kFaxBankHigh][0],
            LevelAtPeriod(10 + 522 * 256 + 11) * 16 + LevelAtPeriod(10 + 522 * 256 + 12));
  // 480 lines of 522 periods: the last pixel is read in the line's last period.
  EXPECT_EQ(r->device.Period(), 10 + 522 * 480);
}

// Recorded lines: each starts with its own 10-period sync pulse, and lines
// of the signal are of uneven length. Manual start uses line 0's pulse, so the
// picture begins with line 1; the first pixel is the period after the one
// that ended the pulse.
TEST_F(FaxReceive, RecordedLinesFollowTheirSyncPulses) {
  MarkEverything(*r);
  std::vector<std::uint8_t> script(25, RawForLevel(3));
  std::vector<std::int64_t> lineStart;
  for (int y = 0; y <= 481; ++y) {
    lineStart.push_back(static_cast<std::int64_t>(script.size()));
    script.insert(script.end(), 10, static_cast<std::uint8_t>(y % 16));  // raw 0..15: all sync
    for (int x = 0; x < 512; ++x) script.push_back(RawForLevel((x / 5 + 3 * y) % 16));
    script.insert(script.end(), static_cast<std::size_t>((y * 37) % 23), RawForLevel(0));  // uneven gap
  }
  r->device.SetValues(script, 200);
  r->Run(6);
  EXPECT_EQ(r->engine.state.mode, 2);
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 512; ++x) {
      const std::uint8_t expected = ReferenceFaxGrey(script[static_cast<std::size_t>(lineStart[y + 1] + 11 + x)]);
      wrong += r->PlanePixel(x, y) != expected;
      wrong += r->ScreenDot(128 + x, y) != expected;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(r->device.Period(), lineStart[480] + 10 + 512);
}

TEST_F(FaxReceive, LiveManualStartQuitWhileWaitingForSyncTouchesNothing) {
  MarkEverything(*r);
  r->device.SetValues({}, 200);
  r->keys.At(300, U'q');
  r->Run(5);
  EXPECT_EQ(r->device.Period(), 300);
  for (int i = 0; i < 0x10000; ++i) {
    ASSERT_EQ(r->rig.banks[kFaxBankLow][i], 0xA7);
    ASSERT_EQ(r->rig.banks[kFaxBankHigh][i], 0xA7);
  }
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(r->ScreenDot(x, y), 9);
}

TEST_F(FaxReceive, LiveQuitBeforeLine100KeepsLines100To479) {
  MarkEverything(*r);
  r->device.SetValueFunction([](std::int64_t p) { return p < 10 ? kSync : RawForLevel(LevelAtPeriod(p)); });
  // Typed during line 99; read at the poll before line 100.
  r->keys.At(10 + 522 * 99 + 300, U'q');
  r->Run(5);
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 512; ++x) {
      const bool received = y < 100;
      const std::uint8_t plane = received ? LevelAtPeriod(10 + 522 * y + 11 + x) : (x % 2 == 0 ? 0xA : 0x7);
      const std::uint8_t screen = received ? plane : 9;
      wrong += r->PlanePixel(x, y) != plane;
      wrong += r->ScreenDot(128 + x, y) != screen;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(r->device.Period(), 10 + 522 * 100);
}

TEST_F(FaxReceive, OtherKeysAreSwallowedDuringAReception) {
  r->device.SetValueFunction([](std::int64_t p) { return p < 10 ? kSync : RawForLevel(LevelAtPeriod(p)); });
  r->keys.At(1000, U'Q');
  r->keys.At(2000, U'x');
  r->Run(5);
  EXPECT_EQ(r->keys.taken, 2);
  EXPECT_EQ(r->keys.Left(), 0u);
  EXPECT_EQ(r->device.Period(), 10 + 522 * 480);  // ran to its end
}

TEST_F(FaxReceive, RecordedQuitWhileSearchingForALineSync) {
  // One sync pulse and one line, then no more pulses: the loop searches,
  // polling once per period, until "q".
  std::vector<std::uint8_t> script(10, kSync);
  script.insert(script.end(), 600, RawForLevel(8));
  script.insert(script.end(), 10, kSync);
  script.insert(script.end(), 600, RawForLevel(12));
  r->device.SetValues(script, RawForLevel(12));
  r->keys.At(5000, U'q');
  r->Run(6);
  EXPECT_EQ(r->device.Period(), 5000);
  EXPECT_EQ(r->PlanePixel(0, 0), 12);
  EXPECT_EQ(r->PlanePixel(511, 0), 12);
}

TEST_F(FaxReceive, PairByteHoldsLeftLevelHigh) {
  r->device.SetValues({RawForLevel(3), RawForLevel(12)}, 0);
  r->engine.state.bankSegment = kFaxBankLow;
  r->engine.state.bankOffset = 0;
  r->engine.state.dotColumn = 128;
  ReceiveFaxPair(r->engine);
  EXPECT_EQ(r->rig.banks[kFaxBankLow][0], 0x3C);
  EXPECT_EQ(r->ScreenDot(128, 0), 3);
  EXPECT_EQ(r->ScreenDot(129, 0), 12);
}

TEST_F(FaxReceive, AStoppedDeviceEndsTheReceptionAsAfterQ) {
  MarkEverything(*r);
  r->device.SetValueFunction([](std::int64_t p) { return p < 10 ? kSync : RawForLevel(LevelAtPeriod(p)); });
  r->device.stopAtPeriod = 10 + 522 * 3 + 100;  // inside line 3
  r->Run(5);
  EXPECT_TRUE(r->engine.state.stopped);
  EXPECT_EQ(r->PlanePixel(0, 2), LevelAtPeriod(10 + 522 * 2 + 11));
  EXPECT_EQ(r->PlanePixel(0, 4), 0xA);  // nothing after the line it stopped in
  EXPECT_EQ(r->ScreenDot(128, 4), 9);
}

}  // namespace
}  // namespace quavel::test
