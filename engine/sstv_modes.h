// The SSTV routines' plans, one an engine action: for reception the plan of
// a line, for transmission the walk over the frame. The mode rows
// (engine/mode_table.h) name them by their engine mode. All counts are
// interface clock periods (512 us); one sample takes one period. Each plan
// says where its counts come from.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "engine/engine_mode.h"

namespace quavel {

// One received line: after the sync pulse (or, timed by count, after the
// previous line) a wait, the kept scan's samples, a wait before the next.
struct SstvReceivePlan {
  EngineMode mode;
  std::uint16_t lines;              // lines taken
  std::uint16_t waitBeforePeriods;  // from the end of the sync pulse
  std::uint16_t units;              // samples a line, or sample pairs when tripled
  bool tripled;                     // pairs written as the pixel triples a, b, b
  std::uint16_t waitAfterPeriods;   // before the next line
  std::uint16_t firstColumn;        // frame column of a line's first pixel
  std::uint16_t stretchTriples;     // triples a row for StretchTriples; 0: none
};

inline constexpr std::array<SstvReceivePlan, 7> kSstvReceivePlans{{
    // Robot B/W 8 s: 7 ms sync + 60 ms scan; 120 samples (61 ms) a line, each a 2x2 block
    {EngineMode::RobotBw8, 100, 0, 120, false, 0, 80, 0},
    // Robot B/W 36 s: 150 ms line = 293 periods, 283 samples between two syncs
    {EngineMode::RobotBw36, 200, 0, 283, false, 0, 37, 0},
    // Robot colour 36 s: 150 ms line = 293 periods; 92 pairs (94 ms) over the 88 ms luminance
    {EngineMode::RobotColour36, 200, 0, 92, true, 92, 44, 91},
    // Robot colour 72 s: 300 ms line = 586 periods; 283 samples (145 ms) over the 138 ms
    // luminance, 292 idle while the two chroma scans pass
    {EngineMode::RobotColour72, 200, 0, 283, false, 292, 37, 0},
    // Scottie 1: 428 ms line = 836 periods; 283 samples (145 ms) over the 138 ms green scan
    {EngineMode::Scottie1, 200, 268, 283, false, 270, 37, 0},
    // Scottie 2: 278 ms line = 542 periods; 93 pairs (95 ms) over the 88 ms green scan
    {EngineMode::Scottie2, 200, 170, 93, true, 170, 37, 92},
    // Robot B/W 36 s by count: 283 samples + 10 idle = the 293-period line
    {EngineMode::RobotBw36Timed, 200, 0, 283, false, 10, 37, 0},
}};

// One transmitted picture: after the lead-in and the mode header (its code
// is the mode row's, engine/mode_table.h), `rows` frame rows, each line a
// sync, the porch, `pixels` pixels and the tail porch; every
// kSstvRepeatEvery-th row goes out twice.
struct SstvSendPlan {
  EngineMode mode;
  std::uint16_t pixels;            // a line
  std::uint16_t firstOffset;       // frame offset of row 0's first pixel
  std::uint16_t columnStep;        // frame columns from one pixel sent to the next
  std::uint16_t rowStep;           // frame offset from one row sent to the next
  std::uint16_t rows;              // frame rows sent
  std::uint16_t porchPeriods;      // black before the pixels; 0: none
  std::uint16_t tailPorchPeriods;  // black after them; 0: none
};

inline constexpr std::array<SstvSendPlan, 2> kSstvSendPlans{{
    // Robot B/W 8 s: 130-period line = 10 sync + 120 pixels
    {EngineMode::SendRobotBw8, 120, 57, 2, 640, 100, 0, 0},
    // Robot B/W 36 s: 293-period line = 10 sync + 13 + 256 pixels + 14
    {EngineMode::SendRobotBw36, 256, 64, 1, 320, 200, 13, 14},
}};

// What every transmission shares: a lead-in without a tone written, the ten
// header tones (start bit, seven data bits, parity, stop bit) of 58 and 59
// periods in turn, and a sync of 10 periods before each line.
inline constexpr std::uint16_t kSstvLeadInPeriods = 512;
inline constexpr int kSstvHeaderTones = 10;
constexpr std::uint16_t SstvHeaderTonePeriods(int tone) { return static_cast<std::uint16_t>(58 + tone % 2); }
inline constexpr std::uint16_t kSstvSyncPeriods = 10;
inline constexpr int kSstvRepeatEvery = 5;

constexpr std::uint32_t SstvHeaderPeriods() {
  std::uint32_t periods = 0;
  for (int tone = 0; tone < kSstvHeaderTones; ++tone) periods += SstvHeaderTonePeriods(tone);
  return periods;
}
constexpr std::uint32_t SstvLinePeriods(const SstvSendPlan& plan) {
  return kSstvSyncPeriods + plan.porchPeriods + plan.pixels + plan.tailPorchPeriods;
}
// Lines on the air: the rows, and every kSstvRepeatEvery-th once more.
constexpr std::uint32_t SstvLinesSent(const SstvSendPlan& plan) { return plan.rows + plan.rows / kSstvRepeatEvery; }
constexpr std::uint32_t SstvTransmissionPeriods(const SstvSendPlan& plan) {
  return kSstvLeadInPeriods + SstvHeaderPeriods() + SstvLinesSent(plan) * SstvLinePeriods(plan);
}

// The row of `mode`, looked up while compiling: a mode without a row does
// not compile (std::abort is no constant expression).
constexpr const SstvReceivePlan& ReceivePlanOf(EngineMode mode) {
  for (const SstvReceivePlan& plan : kSstvReceivePlans)
    if (plan.mode == mode) return plan;
  std::abort();
}
constexpr const SstvSendPlan& SendPlanOf(EngineMode mode) {
  for (const SstvSendPlan& plan : kSstvSendPlans)
    if (plan.mode == mode) return plan;
  std::abort();
}

}  // namespace quavel
