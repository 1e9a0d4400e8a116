// The engine primitives against the scripted interface: clock waits, the
// clocked conversion and its register order, the sync test, the quit poll,
// tone codes, the fax dot and the memory cursor, and the engine's stop.
#include "engine/primitives.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/engine_rig.h"

namespace quavel::test {
namespace {

class Primitives : public ::testing::Test {
 protected:
  std::unique_ptr<EngineRig> r = std::make_unique<EngineRig>();
  ScriptedDevice& dev = r->device;
  Engine& e = r->engine;
  static constexpr int kTicks = 16;  // ticks per clock period of the rig's device
};

// Tick of the n-th falling edge (clock going low) after tick t0, from the
// clock's definition: high in ticks 0..7 of each period, low in 8..15.
std::int64_t NthFallingEdge(std::int64_t t0, int n, int ticks) {
  const std::int64_t period = t0 / ticks;
  const bool high = t0 % ticks < ticks / 2;
  const std::int64_t first = (high ? period : period + 1) * ticks + ticks / 2;
  return first + static_cast<std::int64_t>(n - 1) * ticks;
}

TEST_F(Primitives, WaitClocksEndsJustAfterTheNthFallingEdge) {
  struct Case {
    std::int64_t startTick;
    std::uint16_t n;
  };
  // From the start and the end of a high half, and of a low half.
  for (const Case c :
       {Case{0, 1}, Case{7, 1}, Case{8, 1}, Case{15, 1}, Case{3, 2}, Case{12, 2}, Case{40, 7}, Case{45, 13671}}) {
    EngineRig rig;
    rig.device.SkipTo(c.startTick);
    WaitClocks(rig.engine, c.n);
    // The last access was the status read that saw the edge.
    EXPECT_EQ(rig.device.Ticks() - 1, NthFallingEdge(c.startTick, c.n, kTicks))
        << "start " << c.startTick << " n " << c.n;
    EXPECT_FALSE(rig.engine.state.stopped);
  }
}

TEST_F(Primitives, ClockWaitsAreOnePollEach) {
  WaitClocks(e, 100);
  EXPECT_EQ(dev.polls, 200);
  EXPECT_EQ(dev.statusReads, 200);
}

TEST_F(Primitives, TwoSampleGreysReadConsecutivePeriodsWithTheStrobeInTheHighHalf) {
  for (int v = 0; v < 256; ++v) r->rig.banks[kTableBank][v] = static_cast<std::uint8_t>(v ^ 0x5A);
  dev.SetValueFunction([](std::int64_t period) { return static_cast<std::uint8_t>(period * 37 + 11); });
  dev.SkipTo(5 * kTicks + 10);  // in the low half of period 5
  const std::uint8_t first = SampleGrey(e);
  const std::uint8_t second = SampleGrey(e);
  ASSERT_EQ(dev.strobePeriods.size(), 2u);
  EXPECT_EQ(dev.strobePeriods[0], 6);
  EXPECT_EQ(dev.strobePeriods[1], 7);
  EXPECT_EQ(first, dev.ValueOfPeriod(6) ^ 0x5A);
  EXPECT_EQ(second, dev.ValueOfPeriod(7) ^ 0x5A);
  for (const auto& w : dev.controlWrites)
    if (w.value == kControlStrobe) {
      EXPECT_TRUE(w.clockHigh);
    }
  // Each conversion is read just after its period's falling edge.
  EXPECT_EQ(dev.Period(), 7);
  EXPECT_FALSE(dev.ClockHigh());
}

TEST_F(Primitives, ConversionUsesTheRegisterOrderAndAssemblesTheNibbles) {
  for (const std::uint8_t value : {0x00, 0x0F, 0xF0, 0xA5, 0x5A, 0xFF, 0x80, 0x01}) {
    EngineRig rig;
    rig.device.SetValues({}, value);
    const std::uint8_t raw = ClockedRawSample(rig.engine);
    EXPECT_EQ(raw, value);
    EXPECT_EQ(rig.engine.state.sample, value);
    // First read with the low nibble selected, second with the high one.
    EXPECT_EQ(rig.engine.state.lowRead, value & 0x0F);
    EXPECT_EQ(rig.engine.state.highRead & 0xF0, value & 0xF0);
    std::vector<std::uint8_t> controls;
    for (const auto& w : rig.device.controlWrites) controls.push_back(w.value);
    EXPECT_EQ(controls, (std::vector<std::uint8_t>{0x0E, 0x0F, 0x0B, 0x0F}));
    EXPECT_EQ(rig.device.settles, 2);
  }
}

TEST_F(Primitives, MapGreyLooksUpTheGreyMap) {
  r->rig.banks[kTableBank][200] = 7;
  e.state.sample = 200;
  EXPECT_EQ(MapGrey(e), 7);
  EXPECT_EQ(e.state.sample, 7);
}

TEST_F(Primitives, WaitLineSyncEndsAfterTheFirstValueOfSixteenOrMore) {
  struct Case {
    std::vector<std::uint8_t> values;
    std::int64_t lastPeriod;  // period of the sample that ended the pulse
  };
  const std::vector<Case> cases{
      {{200, 200, 15, 15, 15, 16, 200}, 5},  // 15 is sync, 16 ends it
      {{200, 16, 16, 200, 0, 15, 200}, 6},   // 16 never starts a pulse
      {{0, 255}, 1},                         // a pulse at once
      {{15, 15, 15, 15, 15, 15, 15, 64}, 7},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    rig.device.SetValues(c.values, 200);
    WaitLineSync(rig.engine);
    EXPECT_EQ(rig.engine.state.syncFound, 1);
    ASSERT_FALSE(rig.device.strobePeriods.empty());
    EXPECT_EQ(rig.device.strobePeriods.back(), c.lastPeriod);
    EXPECT_EQ(static_cast<std::int64_t>(rig.device.strobePeriods.size()), c.lastPeriod + 1);
  }
}

TEST_F(Primitives, WaitLineSyncQuitsOnLowerCaseQOnly) {
  dev.SetValues({}, 200);  // never a sync pulse
  r->keys.At(3, U'Q');
  r->keys.At(10, U'x');
  r->keys.At(20, U'q');
  WaitLineSync(e);
  EXPECT_EQ(e.state.syncFound, 0);
  EXPECT_EQ(r->keys.taken, 3);  // the other keys were taken and ignored
  EXPECT_EQ(dev.Period(), 20);
}

TEST_F(Primitives, WaitLineSyncPollsTheKeyInsideAPulse) {
  dev.SetValues({200, 0}, 0);  // a pulse that never ends
  r->keys.At(50, U'q');
  WaitLineSync(e);
  EXPECT_EQ(e.state.syncFound, 0);
  EXPECT_EQ(dev.Period(), 50);
}

TEST_F(Primitives, PollQuitKeyReturnsTheCharacterOrZero) {
  EXPECT_EQ(PollQuitKey(e), 0u);
  r->keys.At(0, U'a');
  EXPECT_EQ(PollQuitKey(e), U'a');
  EXPECT_EQ(PollQuitKey(e), 0u);
}

TEST_F(Primitives, ToneCodes) {
  struct Case {
    void (*tone)(Engine&, std::uint8_t);
    std::uint8_t level;
    std::uint8_t code;
  };
  for (const Case c : {Case{ToneGrey16, 15, 149}, Case{ToneGrey16, 0, 89}, Case{ToneGrey16, 3, 101},
                       Case{ToneGrey64, 63, 152}, Case{ToneGrey64, 0, 89}, Case{ToneGrey64, 60, 149},
                       Case{ToneGrey64, 200, (200 + 89) % 256}, Case{ToneGrey16, 60, (4 * 60 + 89) % 256}}) {
    EngineRig rig;
    c.tone(rig.engine, c.level);
    ASSERT_EQ(rig.device.dataWrites.size(), 1u);
    EXPECT_EQ(rig.device.dataWrites[0].value, c.code) << int(c.level);
  }
  ToneSync(e);
  ToneOff(e);
  ASSERT_EQ(dev.dataWrites.size(), 2u);
  EXPECT_EQ(dev.dataWrites[0].value, 48);
  EXPECT_EQ(dev.dataWrites[1].value, 0xFF);
}

TEST_F(Primitives, PlotFaxDotWrapsToColumn128OfTheNextRow) {
  struct Case {
    std::uint16_t column, row, nextColumn, nextRow;
  };
  for (const Case c : {Case{639, 479, 128, 480}, Case{639, 0, 128, 1}, Case{638, 5, 639, 5}, Case{128, 7, 129, 7}}) {
    e.state.dotColumn = c.column;
    e.state.dotRow = c.row;
    PlotFaxDot(e, 11);
    EXPECT_EQ(r->ScreenDot(c.column, c.row), 11);
    EXPECT_EQ(e.state.dotColumn, c.nextColumn);
    EXPECT_EQ(e.state.dotRow, c.nextRow);
  }
}

TEST_F(Primitives, MemoryCursorCrossesIntoTheNextBank) {
  Banks& banks = r->rig.banks;
  e.state.bankSegment = 0x6000;
  e.state.bankOffset = 0xFFFF;
  BankWriteNext(e, 0x3C);
  EXPECT_EQ(banks[0x6000][0xFFFF], 0x3C);
  EXPECT_EQ(e.state.bankSegment, 0x7000);
  EXPECT_EQ(e.state.bankOffset, 0);
  BankWriteNext(e, 0x77);
  EXPECT_EQ(banks[0x7000][0], 0x77);
  EXPECT_EQ(e.state.bankOffset, 1);

  banks[0x6000][0xFFFE] = 1;
  banks[0x6000][0xFFFF] = 2;
  banks[0x7000][0] = 3;
  e.state.bankSegment = 0x6000;
  e.state.bankOffset = 0xFFFE;
  EXPECT_EQ(BankReadNext(e), 1);
  EXPECT_EQ(BankReadNext(e), 2);
  EXPECT_EQ(BankReadNext(e), 3);
  EXPECT_EQ(e.state.bankSegment, 0x7000);
}

TEST_F(Primitives, FramePutNextStaysInTheFrameBank) {
  e.state.bankSegment = 0x6000;
  e.state.bankOffset = 0xFFFF;
  e.state.sample = 42;
  FramePutNext(e);
  FramePutNext(e);
  EXPECT_EQ(r->rig.banks[kFrameBank][0xFFFF], 42);
  EXPECT_EQ(r->rig.banks[kFrameBank][0], 42);
  EXPECT_EQ(r->rig.banks[0x6000][0xFFFF], 0);
  EXPECT_EQ(e.state.bankOffset, 1);
  EXPECT_EQ(e.state.bankSegment, 0x6000);
}

TEST_F(Primitives, AStoppedClockEndsEveryWaitAndTheQuitPollReadsQ) {
  dev.stopAtPeriod = 3;
  WaitClocks(e, 1000);
  EXPECT_TRUE(e.state.stopped);
  EXPECT_LT(dev.Period(), 4);
  const std::int64_t ticks = dev.Ticks();
  // From now on no port is touched.
  SampleGrey(e);
  ToneGrey16(e, 5);
  WaitLineSync(e);
  EXPECT_EQ(dev.Ticks(), ticks);
  EXPECT_EQ(e.state.syncFound, 0);
  EXPECT_EQ(PollQuitKey(e), U'q');
}

}  // namespace
}  // namespace quavel::test
