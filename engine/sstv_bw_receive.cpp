// SSTV black-and-white receive with lines of their own shape, straight into
// the SSTV frame (bank A000h, row r column c at offset 320 r + c): Robot 8 s,
// each sample a 2x2 block, smoothed afterwards, and the Robot 36 s variant
// timed by count after one sync pulse. Their counts are rows of the SSTV mode
// table (engine/sstv_modes.h); the sync-led 36 s line is the colour
// receive's (sstv_colour_receive.cpp).
#include <cstdint>

#include "engine/primitives.h"
#include "engine/sstv_modes.h"
#include "engine/sstv_routines.h"
#include "platform/picture_geometry.h"

namespace quavel {

namespace {

constexpr const SstvReceivePlan& kBw8 = ReceivePlanOf(EngineMode::RobotBw8);
constexpr const SstvReceivePlan& kBw36Timed = ReceivePlanOf(EngineMode::RobotBw36Timed);

std::uint8_t Mean(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a + b) / 2); }

// Starts a frame line at `offset`: the write cursor follows lineStart.
void StartLine(Engine& e, std::uint16_t offset) {
  e.state.lineStart = offset;
  e.state.bankOffset = offset;
}

void NextLine(Engine& e, std::uint16_t step) { StartLine(e, static_cast<std::uint16_t>(e.state.lineStart + step)); }

}  // namespace

// Interpolates the 2x2 blocks of a complete 8-second picture: the odd columns
// of the even rows, then the odd rows 1..197 from the rows above and below.
void SmoothDoubledPicture(Engine& e) {
  BankBytes& frame = e.pc.banks[kFrameBank];
  for (int row = 0; row < 200; row += 2) {
    const int base = row * kFrameWidth;
    for (int k = 0; k < kBw8.units - 1; ++k) {
      frame[base + 81 + 2 * k] = Mean(frame[base + 80 + 2 * k], frame[base + 82 + 2 * k]);
    }
  }
  for (int row = 1; row < 199; row += 2) {
    const int base = row * kFrameWidth;
    for (int column = kBw8.firstColumn; column < 320; ++column) {
      frame[base + column] = Mean(frame[base - kFrameWidth + column], frame[base + kFrameWidth + column]);
    }
  }
}

// Robot 8 s: 100 lines of 120 samples, doubled both ways into rows 0..199.
void ReceiveRobotBw8(Engine& e) {
  BankBytes& frame = e.pc.banks[kFrameBank];
  WaitLineSync(e);
  if (e.state.syncFound == 0) return;
  StartLine(e, kBw8.firstColumn);
  for (std::uint16_t line = 0; line < kBw8.lines; ++line) {
    WaitLineSync(e);
    if (e.state.syncFound == 0) return;
    std::uint16_t p = e.state.lineStart;
    for (std::uint16_t s = 0; s < kBw8.units; ++s) {
      const std::uint8_t g = SampleGrey(e);
      frame[p] = g;
      frame[static_cast<std::uint16_t>(p + 1)] = g;
      frame[static_cast<std::uint16_t>(p + kFrameWidth)] = g;
      frame[static_cast<std::uint16_t>(p + kFrameWidth + 1)] = g;
      p = static_cast<std::uint16_t>(p + 2);
    }
    NextLine(e, 2 * kFrameWidth);
  }
  // A stalled clock ends the action as "q" would: no smoothing then.
  if (e.state.stopped) return;
  SmoothDoubledPicture(e);
}

// Robot 36 s by count: after the arming pulse, one more pulse fixes the
// timing; then 200 lines of exactly 293 periods, whatever the signal does.
void ReceiveRobotBw36Timed(Engine& e) {
  WaitLineSync(e);
  if (e.state.syncFound == 0) return;
  StartLine(e, kBw36Timed.firstColumn);
  WaitLineSync(e);
  if (e.state.syncFound == 0) return;
  for (std::uint16_t line = 0; line < kBw36Timed.lines; ++line) {
    for (std::uint16_t s = 0; s < kBw36Timed.units; ++s) {
      SampleGrey(e);
      FramePutNext(e);
    }
    if (QuitPressed(e)) return;
    WaitClocks(e, kBw36Timed.waitAfterPeriods);
    NextLine(e, kFrameWidth);
  }
}

}  // namespace quavel
