// The sync-led SSTV receive, one grey component into the SSTV frame (bank
// A000h): Robot black-and-white 36 s, the luminance of Robot colour 36 s and
// 72 s, the green of Scottie 1 and 2, each line by its row of the SSTV mode
// table (engine/sstv_modes.h); and AVT 94 s (the middle of three scans),
// found by its start tone and then taken by count.
//
// A pair of samples a, b is written as the pixel triple a, b, b; the stretch
// pass later replaces the repeated b by the mean of b and the next triple's a.
#include <cstdint>

#include "engine/primitives.h"
#include "engine/sstv_modes.h"
#include "engine/sstv_routines.h"
#include "platform/picture_geometry.h"

namespace quavel {

namespace {

// AVT 94 s: 200 rows taken in pairs, three scans of 305 periods per line.
constexpr std::uint16_t kAvtSearchLimit = 12000;  // samples before giving up
constexpr std::uint8_t kAvtStartLevel = 50;       // start tone: level 50 or more
constexpr std::uint16_t kAvtStartRun = 120;       // consecutive samples of it
constexpr std::uint16_t kAvtStartDelay = 777;
constexpr std::uint16_t kAvtScan = 305;
constexpr std::uint16_t kAvtFirstColumn = 15;
constexpr std::uint16_t kAvtRowPairs = 100;
constexpr std::uint16_t kAvtPairsPerGroup = 20;  // one extra period after each group

void StartLine(Engine& e, std::uint16_t offset) {
  e.state.lineStart = offset;
  e.state.bankOffset = offset;
}

void NextLine(Engine& e) { StartLine(e, static_cast<std::uint16_t>(e.state.lineStart + kFrameWidth)); }

// Waits n periods; 0 waits none (WaitClocks takes 1..65535).
void Idle(Engine& e, std::uint16_t n) {
  if (n > 0) WaitClocks(e, n);
}

// Two samples written as the three pixels a, b, b.
void TakeTriple(Engine& e) {
  SampleGrey(e);
  FramePutNext(e);
  SampleGrey(e);
  FramePutNext(e);
  FramePutNext(e);
}

void TakeScan(Engine& e, std::uint16_t samples) {
  for (std::uint16_t s = 0; s < samples; ++s) {
    SampleGrey(e);
    FramePutNext(e);
  }
}

// Runs a sync-led mode by its plan: an arming pulse, then its lines.
void ReceiveSyncedLines(Engine& e, const SstvReceivePlan& plan) {
  WaitLineSync(e);
  if (e.state.syncFound == 0) return;
  StartLine(e, plan.firstColumn);
  for (std::uint16_t line = 0; line < plan.lines; ++line) {
    WaitLineSync(e);
    if (e.state.syncFound == 0) return;
    Idle(e, plan.waitBeforePeriods);
    if (plan.tripled) {
      for (std::uint16_t t = 0; t < plan.units; ++t) TakeTriple(e);
    } else {
      TakeScan(e, plan.units);
    }
    Idle(e, plan.waitAfterPeriods);
    NextLine(e);
  }
  // A stalled clock ends the action as "q" would: no stretch then.
  if (plan.stretchTriples == 0 || e.state.stopped) return;
  e.state.lineStart = plan.firstColumn;
  e.state.dotColumn = plan.stretchTriples;
  StretchTriples(e);
}

}  // namespace

// Rewrites the third pixel of each of dotColumn triples in 200 rows from
// lineStart on with the mean of its neighbours (sum halved, rounded down).
void StretchTriples(Engine& e) {
  BankBytes& frame = e.pc.banks[kFrameBank];
  for (std::uint16_t row = 0; row < kFrameRows; ++row) {
    const std::uint16_t p = static_cast<std::uint16_t>(e.state.lineStart + kFrameWidth * row);
    for (std::uint16_t t = 0; t < e.state.dotColumn; ++t) {
      const std::uint16_t at = static_cast<std::uint16_t>(p + 3 * t);
      const int sum = frame[static_cast<std::uint16_t>(at + 1)] + frame[static_cast<std::uint16_t>(at + 3)];
      frame[static_cast<std::uint16_t>(at + 2)] = static_cast<std::uint8_t>(sum / 2);
    }
  }
}

void ReceiveRobotBw36(Engine& e) { ReceiveSyncedLines(e, ReceivePlanOf(EngineMode::RobotBw36)); }
void ReceiveRobotColour36(Engine& e) { ReceiveSyncedLines(e, ReceivePlanOf(EngineMode::RobotColour36)); }
void ReceiveRobotColour72(Engine& e) { ReceiveSyncedLines(e, ReceivePlanOf(EngineMode::RobotColour72)); }
void ReceiveScottie1(Engine& e) { ReceiveSyncedLines(e, ReceivePlanOf(EngineMode::Scottie1)); }
void ReceiveScottie2(Engine& e) { ReceiveSyncedLines(e, ReceivePlanOf(EngineMode::Scottie2)); }

// AVT 94 s: finds the start tone (120 samples in a row at level 50 or more,
// within 12,000 samples), then takes the middle scan of every line by count.
void ReceiveAvt94(Engine& e) {
  std::uint16_t count = 0;
  std::uint16_t run = 0;
  while (run < kAvtStartRun) {
    const std::uint8_t g = SampleGrey(e);
    if (++count == kAvtSearchLimit) return;
    run = g < kAvtStartLevel ? 0 : static_cast<std::uint16_t>(run + 1);
  }
  WaitClocks(e, kAvtStartDelay);
  StartLine(e, kAvtFirstColumn);
  std::uint16_t group = kAvtPairsPerGroup;
  for (std::uint16_t pair = kAvtRowPairs; pair > 0; --pair) {
    WaitClocks(e, kAvtScan);  // the even row's first scan passes
    TakeScan(e, kAvtScan);
    WaitClocks(e, 2 * kAvtScan);  // its third scan and the next line's first
    NextLine(e);
    TakeScan(e, kAvtScan);
    WaitClocks(e, kAvtScan + 1);
    if (QuitPressed(e)) return;
    NextLine(e);
    if (--group == 0) {
      WaitClockHigh(e);
      WaitClockLow(e);
      group = kAvtPairsPerGroup;
    }
  }
}

}  // namespace quavel
