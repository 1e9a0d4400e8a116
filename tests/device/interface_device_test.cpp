// The register model: the interface clock, the jump-ahead clock wait against
// a plain read loop, the strobe and nibble selection, data write-back and
// tone hand-over, stopping waits, pacing steps and idle moves of time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/device/audio_backends.h"
#include "tests/device/device_test_util.h"

namespace quavel::test {
namespace {

// A converter whose value is a known function of time, recording each call.
class RampSource : public ConverterSource {
 public:
  explicit RampSource(std::vector<DeviceTime>* calls) : calls_(calls) {}
  std::uint8_t ValueAt(DeviceTime t) override {
    calls_->push_back(t);
    return ValueFor(t);
  }
  bool Ended(DeviceTime t) const override { return t >= DeviceTime::Seconds(1.0); }
  static std::uint8_t ValueFor(DeviceTime t) { return static_cast<std::uint8_t>((t.Nanoseconds() / 2000) * 37 + 11); }

 private:
  std::vector<DeviceTime>* calls_;
};

struct ToneCall {
  DeviceTime t;
  std::uint8_t code;
};

class RecordingSink : public ToneSink {
 public:
  RecordingSink(std::vector<ToneCall>* tones, std::vector<DeviceTime>* advances, int* finishes)
      : tones_(tones), advances_(advances), finishes_(finishes) {}
  void ToneAt(DeviceTime t, std::uint8_t code) override { tones_->push_back({t, code}); }
  void AdvanceTo(DeviceTime t) override { advances_->push_back(t); }
  void Finish(DeviceTime) override { ++*finishes_; }

 private:
  std::vector<ToneCall>* tones_;
  std::vector<DeviceTime>* advances_;
  int* finishes_;
};

bool ClockBit(PortValue status) { return (status & 0x08) != 0; }

TEST(Clock, RisingEdgesInOneSecond) {
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  int rising = 0;
  bool previous = ClockBit(device.Read(1));
  while (device.Now() < DeviceTime::Seconds(1.0)) {
    const bool now = ClockBit(device.Read(1));
    rising += (now && !previous) ? 1 : 0;
    previous = now;
  }
  // 1 s / 512 us = 1953.125 periods.
  EXPECT_GE(rising, 1953);
  EXPECT_LE(rising, 1954);
}

TEST(Clock, HighInTheFirstHalfOfEachPeriod) {
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  struct Case {
    std::int64_t atUs;
    bool high;
  };
  for (const Case& c : {Case{0, true}, Case{254, true}, Case{256, false}, Case{510, false}, Case{512, true},
                        Case{512 * 1000 + 300, false}, Case{512 * 1000 + 100, true}}) {
    InterfaceDevice fresh(MakeSilence(), MakeNoOutput());
    fresh.AdvanceTo(DeviceTime::Microseconds(c.atUs));
    EXPECT_EQ(ClockBit(fresh.Read(1)), c.high) << c.atUs << " us";
  }
}

// PollUntil must give what a loop of Read gives: value, accesses, final time.
TEST(PollUntil, EqualsAReadLoopFromEveryStartPhase) {
  struct Wait {
    PortValue mask, want;
  };
  for (const Wait wait : {Wait{0x08, 0x08}, Wait{0x08, 0x00}}) {
    for (std::int64_t startNs = 0; startNs < 2 * kClockPeriod.Nanoseconds(); startNs += 4'999) {
      std::vector<DeviceTime> callsA, callsB;
      InterfaceDevice polled(std::make_unique<RampSource>(&callsA), MakeNoOutput());
      InterfaceDevice looped(std::make_unique<RampSource>(&callsB), MakeNoOutput());
      for (InterfaceDevice* d : {&polled, &looped}) {
        d->AdvanceTo(DeviceTime{startNs});
        d->Write(2, 0x0E);  // latch something so the nibble bits are not all zero
        d->Write(2, 0x0F);
      }
      const std::optional<PortValue> fast = polled.PollUntil(1, wait.mask, wait.want);
      PortValue slow = 0;
      do slow = looped.Read(1);
      while ((slow & wait.mask) != wait.want);
      ASSERT_TRUE(fast.has_value());
      EXPECT_EQ(*fast, slow) << startNs;
      EXPECT_EQ(polled.Accesses(), looped.Accesses()) << startNs;
      EXPECT_EQ(polled.Now(), looped.Now()) << startNs;
    }
  }
}

TEST(PollUntil, GivesUpWhenTheValueCanNeverCome) {
  std::vector<DeviceTime> calls;
  InterfaceDevice device(std::make_unique<RampSource>(&calls), MakeNoOutput());
  device.Write(2, 0x0E);  // latches RampSource::ValueFor(0) = 11 = 0Bh: low nibble B on bits 7..4
  device.Write(2, 0x0F);
  const std::uint64_t before = device.Accesses();
  EXPECT_FALSE(device.PollUntil(1, 0xF8, 0x08).has_value());  // nibble B0h is fixed, never 0
  EXPECT_FALSE(device.PollUntil(1, 0x08, 0x80).has_value());  // a wanted bit outside the mask
  EXPECT_FALSE(device.PollUntil(0, 0xFF, 0x12).has_value());  // the data register holds FFh
  EXPECT_EQ(device.Accesses(), before);
  // ...while a reachable combination of nibble and clock is found.
  const std::optional<PortValue> found = device.PollUntil(1, 0xF8, 0xB0);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, 0xB0);
}

TEST(PollUntil, GivesUpAfterRequestStopAndWhenThePacerStops) {
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  device.RequestStop();
  EXPECT_FALSE(device.PollUntil(1, 0x08, 0x00).has_value());

  struct StoppingPacer : Pacer {
    DeviceTime Allow(DeviceTime wanted) override { return wanted; }
    bool Stopped() const override { return true; }
  } stopping;
  InterfaceDevice paced(MakeSilence(), MakeNoOutput());
  paced.SetPacer(&stopping);
  EXPECT_FALSE(paced.PollUntil(1, 0x08, 0x00).has_value());
}

// With a pacer, a clock wait asks before every move, in steps of at most half
// a clock period, and ends where the unpaced wait ends.
TEST(PollUntil, PacedWaitsMoveInSmallSteps) {
  struct LoggingPacer : Pacer {
    std::vector<DeviceTime> asked;
    DeviceTime Allow(DeviceTime wanted) override {
      asked.push_back(wanted);
      return wanted;
    }
  } pacer;
  std::vector<ToneCall> tones;
  std::vector<DeviceTime> advances;
  int finishes = 0;
  InterfaceDevice paced(MakeSilence(), std::make_unique<RecordingSink>(&tones, &advances, &finishes));
  InterfaceDevice free(MakeSilence(), MakeNoOutput());
  paced.SetPacer(&pacer);
  for (int wait = 0; wait < 10; ++wait) {
    const PortValue want = wait % 2 == 0 ? 0x00 : 0x08;
    ASSERT_TRUE(paced.PollUntil(1, 0x08, want).has_value());
    ASSERT_TRUE(free.PollUntil(1, 0x08, want).has_value());
  }
  EXPECT_EQ(paced.Now(), free.Now());
  EXPECT_EQ(paced.Accesses(), free.Accesses());
  ASSERT_FALSE(pacer.asked.empty());
  DeviceTime last{};
  for (DeviceTime t : pacer.asked) {
    EXPECT_LE((t - last).Nanoseconds(), kClockPeriod.Nanoseconds() / 2);
    last = t;
  }
  EXPECT_FALSE(advances.empty());  // the output is kept level with paced time
}

// A pacer that reports the world ahead makes the device jump forward.
TEST(Pacer, LaterTimeIsTaken) {
  struct JumpingPacer : Pacer {
    DeviceTime Allow(DeviceTime wanted) override { return wanted + DeviceTime::Microseconds(100); }
  } pacer;
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  device.SetPacer(&pacer);
  device.Read(1);
  EXPECT_EQ(device.Now(), DeviceTime::Microseconds(102));
}

TEST(Registers, StrobeLatchesAtTheFallingEdgeOfBitZero) {
  std::vector<DeviceTime> calls;
  InterfaceDevice device(std::make_unique<RampSource>(&calls), MakeNoOutput());
  device.AdvanceTo(DeviceTime::Microseconds(100));
  device.Write(2, 0x0B);  // nibble select only
  device.Write(2, 0x0F);
  device.Write(2, 0x0D);  // preparation pulse
  device.Write(2, 0x0F);
  EXPECT_TRUE(calls.empty());
  const DeviceTime strobeAt = device.Now();
  device.Write(2, 0x0E);
  device.Write(2, 0x0E);  // still low: no second latch
  device.Write(2, 0x0F);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], strobeAt);
  const std::uint8_t expected = RampSource::ValueFor(strobeAt);
  const PortValue low = device.Read(1);  // control 0Fh: low nibble
  device.Write(2, 0x0B);
  const PortValue high = device.Read(1);  // control 0Bh: high nibble
  EXPECT_EQ(low & 0xF0, (expected & 0x0F) << 4);
  EXPECT_EQ(high & 0xF0, expected & 0xF0);
  EXPECT_EQ(low & 0x07, 0);
  EXPECT_EQ(high & 0x07, 0);
}

TEST(Registers, ClockedSampleReadsTheValueAtTheStrobe) {
  std::vector<DeviceTime> calls;
  InterfaceDevice device(std::make_unique<RampSource>(&calls), MakeNoOutput());
  for (int period = 0; period < 5; ++period) {
    const std::uint8_t value = ClockedSample(device);
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(period + 1));
    EXPECT_EQ(value, RampSource::ValueFor(calls.back()));
    // The strobe falls in the first half of a clock period.
    EXPECT_LT(calls.back().Nanoseconds() % kClockPeriod.Nanoseconds(), kClockPeriod.Nanoseconds() / 2);
  }
}

TEST(Registers, DataWritesReachTheToneSinkAndReadBack) {
  std::vector<ToneCall> tones;
  std::vector<DeviceTime> advances;
  int finishes = 0;
  {
    InterfaceDevice device(MakeSilence(), std::make_unique<RecordingSink>(&tones, &advances, &finishes));
    EXPECT_EQ(device.ToneCode(), 0xFF);
    device.AdvanceTo(DeviceTime::Microseconds(1000));
    device.Write(0, 48);
    EXPECT_EQ(device.Read(0), 48);
    device.Write(0, 149);
    EXPECT_EQ(device.ToneCode(), 149);
    device.Finish();
    device.Finish();
  }
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].t, DeviceTime::Microseconds(1000));
  EXPECT_EQ(tones[0].code, 48);
  EXPECT_EQ(tones[1].t, DeviceTime::Microseconds(1004));
  EXPECT_EQ(finishes, 1);  // Finish is idempotent, and the destructor adds none
}

TEST(Registers, EveryAccessTakesOneQuantum) {
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  device.Read(1);
  device.Write(2, 0x0F);
  device.Write(0, 89);
  device.Read(0);
  device.Settle();
  EXPECT_EQ(device.Accesses(), 4u);
  EXPECT_EQ(device.Now(), DeviceTime{4 * kAccessQuantum.Nanoseconds()});
}

TEST(AdvanceTo, MovesTimeWithoutAccessesAndNeverBack) {
  std::vector<ToneCall> tones;
  std::vector<DeviceTime> advances;
  int finishes = 0;
  std::vector<DeviceTime> calls;
  InterfaceDevice device(std::make_unique<RampSource>(&calls),
                         std::make_unique<RecordingSink>(&tones, &advances, &finishes));
  device.AdvanceTo(DeviceTime::Seconds(0.5));
  device.AdvanceTo(DeviceTime::Seconds(0.25));
  EXPECT_EQ(device.Now(), DeviceTime::Seconds(0.5));
  EXPECT_EQ(device.Accesses(), 0u);
  ASSERT_EQ(advances.size(), 1u);
  EXPECT_EQ(advances[0], DeviceTime::Seconds(0.5));
  EXPECT_FALSE(device.InputEnded());
  device.AdvanceTo(DeviceTime::Seconds(1.5));
  EXPECT_TRUE(device.InputEnded());
}

// The probe's two halves of 500 back-to-back reads each see the clock level
// they look for, wherever in the period they start.
TEST(Probe, EachHalfOfFiveHundredReadsSpansAPeriod) {
  EXPECT_GT(500 * kAccessQuantum.Nanoseconds(), kClockPeriod.Nanoseconds());
  for (std::int64_t startNs = 0; startNs < kClockPeriod.Nanoseconds(); startNs += 7'001) {
    InterfaceDevice device(MakeSilence(), MakeNoOutput());
    device.AdvanceTo(DeviceTime{startNs});
    bool seenHigh = false, seenLow = false;
    for (int i = 0; i < 500; ++i) seenHigh = seenHigh || ClockBit(device.Read(1));
    for (int i = 0; i < 500; ++i) seenLow = seenLow || !ClockBit(device.Read(1));
    EXPECT_TRUE(seenHigh && seenLow) << startNs;
  }
}

}  // namespace
}  // namespace quavel::test
