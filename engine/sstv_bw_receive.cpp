// SSTV black-and-white receive: Robot 8 s (mode 11) and 36 s (modes 12, 14
// and the clock-timed mode 18), straight into the SSTV frame (bank A000h,
// row r column c at offset 320 r + c). All counts are interface clock periods;
// one sample takes one period.
//
//   mode  lines  samples  frame columns  per sample     line start
//   11    100    120      80..319        2x2, smoothed  every sync pulse
//   12    200    283      37..319        1              every sync pulse
//   14    200    283      37..319        1              sync, then 292 idle
//   18    200    283      37..319        1              one pulse, then 293 each
#include <cstdint>

#include "engine/primitives.h"
#include "engine/sstv_routines.h"

namespace quavel {

namespace {

constexpr std::uint16_t kFrameStride = 320;

// Robot 8 s: 120 samples after each sync pulse, each shown as a 2x2 block.
constexpr std::uint16_t kBw8Lines = 100;
constexpr std::uint16_t kBw8Samples = 120;
constexpr std::uint16_t kBw8FirstColumn = 80;

// Robot 36 s: 283 samples cover everything between two sync pulses.
constexpr std::uint16_t kBw36Lines = 200;
constexpr std::uint16_t kBw36Samples = 283;
constexpr std::uint16_t kBw36FirstColumn = 37;
constexpr std::uint16_t kColour72IdlePeriods = 292;  // mode 14: the chroma scans pass
constexpr std::uint16_t kBw36TimedIdlePeriods = 10;  // mode 18: 283 + 10 = 293 per line

std::uint8_t Mean(std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>((a + b) / 2);
}

// Starts a frame line at `offset`: the write cursor follows lineStart.
void StartLine(Engine& e, std::uint16_t offset) {
  e.state.lineStart = offset;
  e.state.bankOffset = offset;
}

void NextLine(Engine& e, std::uint16_t step) {
  StartLine(e, static_cast<std::uint16_t>(e.state.lineStart + step));
}

}  // namespace

// Interpolates the 2x2 blocks of a complete 8-second picture: the odd columns
// of the even rows, then the odd rows 1..197 from the rows above and below.
void SmoothDoubledPicture(Engine& e) {
  BankBytes& frame = e.pc.banks[kFrameBank];
  for (int row = 0; row < 200; row += 2) {
    const int base = row * kFrameStride;
    for (int k = 0; k < kBw8Samples - 1; ++k) {
      frame[base + 81 + 2 * k] = Mean(frame[base + 80 + 2 * k], frame[base + 82 + 2 * k]);
    }
  }
  for (int row = 1; row < 199; row += 2) {
    const int base = row * kFrameStride;
    for (int column = kBw8FirstColumn; column < 320; ++column) {
      frame[base + column] =
          Mean(frame[base - kFrameStride + column], frame[base + kFrameStride + column]);
    }
  }
}

// Mode 11: 100 lines of 120 samples, doubled both ways into rows 0..199.
void ReceiveRobotBw8(Engine& e) {
  BankBytes& frame = e.pc.banks[kFrameBank];
  WaitLineSync(e);
  if (e.state.syncFound == 0) return;
  StartLine(e, kBw8FirstColumn);
  for (std::uint16_t line = 0; line < kBw8Lines; ++line) {
    WaitLineSync(e);
    if (e.state.syncFound == 0) return;
    std::uint16_t p = e.state.lineStart;
    for (std::uint16_t s = 0; s < kBw8Samples; ++s) {
      const std::uint8_t g = SampleGrey(e);
      frame[p] = g;
      frame[static_cast<std::uint16_t>(p + 1)] = g;
      frame[static_cast<std::uint16_t>(p + kFrameStride)] = g;
      frame[static_cast<std::uint16_t>(p + kFrameStride + 1)] = g;
      p = static_cast<std::uint16_t>(p + 2);
    }
    NextLine(e, 2 * kFrameStride);
  }
  // A stalled clock ends the action as "q" would: no smoothing then.
  if (e.state.stopped) return;
  SmoothDoubledPicture(e);
}

// Modes 12 and 14: 200 lines of 283 samples, each line started by its sync
// pulse; mode 14 lets the two chroma scans of the 72-second line pass.
void ReceiveRobotBw36(Engine& e) {
  WaitLineSync(e);
  if (e.state.syncFound == 0) return;
  StartLine(e, kBw36FirstColumn);
  for (std::uint16_t line = 0; line < kBw36Lines; ++line) {
    WaitLineSync(e);
    if (e.state.syncFound == 0) return;
    for (std::uint16_t s = 0; s < kBw36Samples; ++s) {
      SampleGrey(e);
      FramePutNext(e);
    }
    if (e.state.mode != 12) WaitClocks(e, kColour72IdlePeriods);
    NextLine(e, kFrameStride);
  }
}

// Mode 18: after the arming pulse, one more pulse fixes the timing; then 200
// lines of exactly 293 periods, whatever the signal does.
void ReceiveRobotBw36Timed(Engine& e) {
  WaitLineSync(e);
  if (e.state.syncFound == 0) return;
  StartLine(e, kBw36FirstColumn);
  WaitLineSync(e);
  if (e.state.syncFound == 0) return;
  for (std::uint16_t line = 0; line < kBw36Lines; ++line) {
    for (std::uint16_t s = 0; s < kBw36Samples; ++s) {
      SampleGrey(e);
      FramePutNext(e);
    }
    if (QuitPressed(e)) return;
    WaitClocks(e, kBw36TimedIdlePeriods);
    NextLine(e, kFrameStride);
  }
}

}  // namespace quavel
