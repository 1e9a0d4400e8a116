// Fax reception. The start detector counts light-to-dark changes in windows
// of clock periods, waits out the rest of the start signal and the phasing,
// and starts on a run of dark periods (the counts are in fax_windows.h). Live
// lines are 522 periods timed from that point; recorded lines each start at
// the end of their own sync pulse.
#include "engine/fax_receive.h"

#include "engine/engine_mode.h"
#include "engine/fax_windows.h"
#include "engine/primitives.h"
#include "platform/picture_geometry.h"

namespace quavel {

namespace {

constexpr int kDarkRunAfterFirst = kFaxStartDarkRun - 1;
constexpr std::uint8_t kDarkestLightLevel = 5;  // levels 5..15 are light
constexpr int kPairsPerLine = 256;
constexpr std::uint16_t kLiveLineGapPeriods = 10;
constexpr std::uint8_t kSyncLimit = 16;  // raw values below are sync

// The two-valued level of a grey level: 1 light, 0 dark.
std::uint8_t TwoValued(std::uint8_t grey) { return grey >= kDarkestLightLevel ? 1 : 0; }

// Line loop start: screen position and memory cursor at the picture's start.
void StartPicture(EngineState& s) {
  s.dotRow = 0;
  s.dotColumn = kFaxFirstColumn;
  s.bankSegment = kFaxBankLow;
  s.bankOffset = 0;
}

void RunLineLoop(Engine& e) {
  if (IsMode(e.state.mode, EngineMode::FaxReceiveLive)) ReceiveFaxLive(e);
  else ReceiveFaxRecorded(e);
}

}  // namespace

void DetectFaxStart(Engine& e) {
  EngineState& s = e.state;
  for (;;) {
    if (QuitPressed(e)) return;
    std::uint16_t remaining = kFaxStartWindowPeriods;
    std::uint8_t changes = 0;
    s.lastLevel = 0;
    do {
      const std::uint8_t level = TwoValued(SampleGrey(e));
      if (level < s.lastLevel) ++changes;
      s.lastLevel = level;
    } while (--remaining != 0);
    if (changes >= kFaxStartFewestChanges && changes <= kFaxStartMostChanges) break;
  }
  WaitClocks(e, kFaxStartWaitPeriods);
  for (;;) {
    if (QuitPressed(e)) return;
    if (TwoValued(SampleGrey(e)) == 1) continue;
    bool lightSeen = false;
    for (int i = 0; i < kDarkRunAfterFirst && !lightSeen; ++i) lightSeen = TwoValued(SampleGrey(e)) == 1;
    if (!lightSeen) break;
  }
  RunLineLoop(e);
}

void ManualStartLive(Engine& e) {
  e.state.mode = ModeByte(EngineMode::FaxReceiveLive);
  WaitLineSync(e);
  if (e.state.syncFound == 1) ReceiveFaxLive(e);
}

void ManualStartRecorded(Engine& e) {
  e.state.mode = ModeByte(EngineMode::FaxReceiveRecorded);
  WaitLineSync(e);
  if (e.state.syncFound == 1) ReceiveFaxRecorded(e);
}

void ReceiveFaxPair(Engine& e) {
  EngineState& s = e.state;
  const std::uint8_t g1 = SampleGrey(e);
  PlotFaxDot(e, g1);
  s.highNibble = static_cast<std::uint8_t>(g1 << 4);
  const std::uint8_t g2 = SampleGrey(e);
  PlotFaxDot(e, g2);
  BankWriteNext(e, static_cast<std::uint8_t>(s.highNibble + g2));
}

void ReceiveFaxLive(Engine& e) {
  StartPicture(e.state);
  for (int line = 0; line < kFaxLines; ++line) {
    if (QuitPressed(e)) return;
    WaitClocks(e, kLiveLineGapPeriods);
    for (int pair = 0; pair < kPairsPerLine; ++pair) ReceiveFaxPair(e);
  }
}

void ReceiveFaxRecorded(Engine& e) {
  StartPicture(e.state);
  for (int line = 0; line < kFaxLines; ++line) {
    do {
      if (QuitPressed(e)) return;
    } while (ClockedRawSample(e) >= kSyncLimit);
    do {
      if (QuitPressed(e)) return;
    } while (ClockedRawSample(e) < kSyncLimit);
    for (int pair = 0; pair < kPairsPerLine; ++pair) ReceiveFaxPair(e);
  }
}

}  // namespace quavel
