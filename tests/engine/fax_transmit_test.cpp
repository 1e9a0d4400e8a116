// Fax transmission, redraw and one-sample report against the scripted
// interface, and the engine's entry and mode table. Timings are checked
// against the published signal: lead-in 512 periods, start signal of 1220
// cycles of 4 white + 4 black periods, 20 phasing lines and 480 picture lines
// of 522 periods (sync 10, pixels 512).
#include "engine/fax_transmit.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/mode_table.h"
#include "engine/primitives.h"
#include "tests/engine/engine_rig.h"

namespace quavel::test {
namespace {

constexpr std::int64_t kLeadIn = 512;
constexpr std::int64_t kStart = 1220 * 8;
constexpr std::int64_t kPhasing = 20 * 522;
constexpr std::int64_t kPicture = 480 * 522;
constexpr std::uint8_t kWhite = 149, kBlack = 89, kSync = 48;

// Time of a write in half periods: a write in the high half of period p is
// at 2p, in the low half at 2p + 1.
std::int64_t Half(const ScriptedDevice::WriteRecord& w) { return 2 * w.period + (w.clockHigh ? 0 : 1); }

// A picture with structure in both directions and every byte value.
void FillPlane(EngineRig& r) {
  for (int i = 0; i < 122880; ++i) {
    const auto b = static_cast<std::uint8_t>((i * 131 + i / 256 * 7) & 0xFF);
    if (i < 65536) r.rig.banks[kFaxBankLow][i] = b;
    else r.rig.banks[kFaxBankHigh][i - 65536] = b;
  }
}

class FaxTransmit : public ::testing::Test {
 protected:
  std::unique_ptr<EngineRig> r = std::make_unique<EngineRig>();
};

TEST_F(FaxTransmit, AWholeTransmissionHasThePublishedTimingAndTones) {
  FillPlane(*r);
  r->Run(3);
  // 271,272 falling edges from the call; the first lead-in period is partial.
  EXPECT_EQ(r->device.Period() + 1, kLeadIn + kStart + kPhasing + kPicture);
  EXPECT_EQ(kLeadIn + kStart + kPhasing + kPicture, 271272);

  const auto& w = r->device.dataWrites;
  ASSERT_EQ(w.size(), static_cast<std::size_t>(2 * 1220 + 2 * 20 + 480 * 513));
  // Start signal: white then black, each held 4 periods, from the end of
  // the lead-in (just after its 512th falling edge, in period 511).
  for (int i = 0; i < 2440; ++i) {
    ASSERT_EQ(w[i].value, i % 2 == 0 ? kWhite : kBlack) << i;
    ASSERT_EQ(Half(w[i]), 2 * (kLeadIn - 1) + 1 + 8 * i) << i;
  }
  // Phasing: sync 10 periods, white 512.
  const std::int64_t phasingStart = 2 * (kLeadIn - 1 + kStart) + 1;
  for (int j = 0; j < 20; ++j) {
    ASSERT_EQ(w[2440 + 2 * j].value, kSync);
    ASSERT_EQ(w[2441 + 2 * j].value, kWhite);
    ASSERT_EQ(Half(w[2440 + 2 * j]), phasingStart + 2 * 522 * j);
    ASSERT_EQ(Half(w[2441 + 2 * j]), phasingStart + 2 * 522 * j + 20);
  }
  // Picture lines: sync just after a falling edge, ten and a half periods,
  // then each pixel from a rising edge for one period, left pixel first.
  const std::int64_t pictureStart = phasingStart + 2 * kPhasing;
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    const std::size_t s = 2480 + static_cast<std::size_t>(513 * y);
    wrong += w[s].value != kSync;
    wrong += Half(w[s]) != pictureStart + 2 * 522 * y;
    for (int x = 0; x < 512; ++x) {
      const auto& px = w[s + 1 + x];
      wrong += px.value != 89 + 4 * r->PlanePixel(x, y);
      wrong += Half(px) != pictureStart + 2 * 522 * y + 21 + 2 * x;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Line 256 is read from bank 7000h offset 0.
  EXPECT_EQ(w[2480 + 513 * 256 + 1].value, 89 + 4 * (r->rig.banks[kFaxBankHigh][0] >> 4));
  // The engine leaves the last pixel sounding; the shell silences it.
  EXPECT_EQ(w.back().value, 89 + 4 * r->PlanePixel(511, 479));
}

TEST_F(FaxTransmit, ByteOFhIsOnePeriodBlackThenOnePeriodWhite) {
  r->rig.banks[kFaxBankLow].fill(0x0F);
  r->Run(3);
  const auto& w = r->device.dataWrites;
  const std::size_t s = 2480;
  EXPECT_EQ(w[s + 1].value, kBlack);
  EXPECT_EQ(w[s + 2].value, kWhite);
  EXPECT_EQ(Half(w[s + 2]) - Half(w[s + 1]), 2);
  EXPECT_EQ(Half(w[s + 3]) - Half(w[s + 2]), 2);
}

TEST_F(FaxTransmit, QuitBeforeTheEndOfTheFirstLineStopsAfterThatLine) {
  for (const std::int64_t quitPeriod :
       {std::int64_t{5}, kLeadIn + 100, kLeadIn + kStart + 3000, kLeadIn + kStart + kPhasing + 400}) {
    auto rig = std::make_unique<EngineRig>();
    FillPlane(*rig);
    rig->keys.At(quitPeriod, U'q');
    rig->Run(3);
    EXPECT_EQ(rig->device.dataWrites.size(), 2440u + 40u + 513u) << quitPeriod;
    EXPECT_EQ(rig->device.Period() + 1, kLeadIn + kStart + kPhasing + 522) << quitPeriod;
  }
}

TEST_F(FaxTransmit, QuitDuringALineStopsAfterIt) {
  r->keys.At(kLeadIn + kStart + kPhasing + 522 * 7 + 100, U'q');
  r->Run(3);
  EXPECT_EQ(r->device.dataWrites.size(), 2480u + 513u * 8u);
}

TEST_F(FaxTransmit, RedrawPaintsThePictureAreaOnly) {
  FillPlane(*r);
  r->rig.display.FillBox(0, 0, 639, 479, 9);
  r->rig.ports.DetachAll();
  r->rig.ports.Attach(0, r->device);  // any register access would reach it
  r->Run(4, 0);
  EXPECT_EQ(r->device.Ticks(), 0);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 128; ++x) wrong += r->ScreenDot(x, y) != 9;
    for (int x = 0; x < 512; ++x) wrong += r->ScreenDot(128 + x, y) != r->PlanePixel(x, y);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(r->engine.state.dotRow, 480);
}

TEST_F(FaxTransmit, RedrawOfAZeroPlanePaintsColourZero) {
  r->rig.display.FillBox(0, 0, 639, 479, 5);
  r->Run(4);
  for (int y = 0; y < 480; y += 3) {
    ASSERT_EQ(r->ScreenDot(127, y), 5);
    ASSERT_EQ(r->ScreenDot(128, y), 0);
    ASSERT_EQ(r->ScreenDot(639, y), 0);
  }
}

TEST_F(FaxTransmit, ReportSampleOverwritesOnlyTheModeByte) {
  BankBytes& param = r->rig.banks[kParamBank];
  param.fill(0x6B);
  r->rig.banks[kTableBank][0x9A] = 0x2D;  // a mapped value unlike the raw one
  r->device.SetValues({}, 0x9A);
  r->Run(9);
  EXPECT_EQ(param[0], 0x2D);
  EXPECT_EQ(param[1], kTestPortBase & 0xFF);
  EXPECT_EQ(param[2], kTestPortBase >> 8);
  for (int i = 3; i < 65536; ++i) ASSERT_EQ(param[i], 0x6B) << i;
  EXPECT_EQ(r->device.strobePeriods.size(), 1u);
}

TEST_F(FaxTransmit, UnlistedModesReturnAfterControlIdle) {
  for (const int mode : {0, 7, 8, 10, 19, 22, 100, 255}) {
    auto rig = std::make_unique<EngineRig>();
    rig->rig.banks[kFaxBankLow].fill(0x55);
    rig->Run(static_cast<std::uint8_t>(mode));
    ASSERT_EQ(rig->device.controlWrites.size(), 1u) << mode;
    EXPECT_EQ(rig->device.controlWrites[0].value, 0x0F);
    EXPECT_EQ(rig->device.Ticks(), 1);
    EXPECT_EQ(rig->engine.state.mode, mode);
    EXPECT_EQ(rig->engine.state.bankSegment, 0x6000);
    EXPECT_EQ(rig->engine.state.statusPort, kTestPortBase + 1);
    EXPECT_EQ(rig->engine.state.controlPort, kTestPortBase + 2);
  }
}

TEST_F(FaxTransmit, EngineStartsEachActionAfresh) {
  r->engine.state.stopped = true;
  r->engine.state.bankSegment = 0x7000;
  r->engine.state.bankOffset = 0x1234;
  r->device.SetValues({}, RawForLevel(11));
  r->Run(9);
  EXPECT_FALSE(r->engine.state.stopped);
  EXPECT_EQ(r->rig.banks[kParamBank][0], 11);
}

TEST(ModeTable, ActionKinds) {
  for (int mode = 0; mode < 256; ++mode) {
    const auto m = static_cast<std::uint8_t>(mode);
    const EngineActionKind expected = (mode == 3 || mode == 20 || mode == 21) ? EngineActionKind::Transmission
                                      : mode == 4                             ? EngineActionKind::Redraw
                                                                              : EngineActionKind::Reception;
    EXPECT_EQ(ActionKindOf(m), expected) << mode;
    const bool listed = mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 5 || mode == 6 || mode == 9 ||
                        (mode >= 11 && mode <= 18) || mode == 20 || mode == 21;
    EXPECT_EQ(FindEngineMode(m).has_value(), listed) << mode;
  }
}

}  // namespace
}  // namespace quavel::test
