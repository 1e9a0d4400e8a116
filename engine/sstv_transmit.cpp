// SSTV black-and-white transmit of the SSTV frame (bank A000h) through the
// tone generator: Robot 8 s and 36 s, each with its mode header (start bit,
// seven data bits least significant first, even parity, stop bit) and then
// its lines, each led by a sync tone, by its send plan (engine/sstv_modes.h)
// and the header code of its mode row (engine/mode_table.h). Every fifth row sent goes out twice, so 100 or 200
// frame rows fill 120 or 240 lines: 8 s sends columns 57, 59, ..., 295 of rows
// 0, 2, ..., 198; 36 s columns 64..319 of rows 0..199.
//
// Tone codes: 48 sync and header start/stop bits, 64 header bit 0 (1300 Hz),
// 29 header bit 1 (1100 Hz), 89 + level a pixel (levels above 63 are sent as
// 63), FFh tone off.
#include <algorithm>
#include <cstdint>

#include "engine/mode_table.h"
#include "engine/primitives.h"
#include "engine/sstv_modes.h"
#include "engine/sstv_routines.h"

namespace quavel {

namespace {

constexpr std::uint8_t kHeaderBit0 = 64;
constexpr std::uint8_t kHeaderBit1 = 29;
constexpr std::uint8_t kStartStopBit = 3;  // SendVisTone value for 1200 Hz
constexpr std::uint8_t kTopLevel = 63;

// Header tone `tone` (0..9): code 64 for bit 0, 29 for bit 1, 48 otherwise;
// held SstvHeaderTonePeriods(tone) periods.
void SendVisTone(Engine& e, std::uint8_t bit, int tone) {
  const std::uint8_t code = bit == 0 ? kHeaderBit0 : bit == 1 ? kHeaderBit1 : kToneSync;
  e.pc.ports.Out(e.state.dataPort, code);
  WaitClocks(e, SstvHeaderTonePeriods(tone));
}

// The ten header tones: start bit, seven data bits, parity, stop bit.
void SendHeader(Engine& e, std::uint8_t code) {
  std::uint8_t ones = 0;
  SendVisTone(e, kStartStopBit, 0);
  for (int bit = 0; bit < 7; ++bit) {
    const std::uint8_t value = (code >> bit) & 1;
    ones = static_cast<std::uint8_t>(ones + value);
    SendVisTone(e, value, bit + 1);
  }
  SendVisTone(e, ones % 2, 8);
  SendVisTone(e, kStartStopBit, 9);
}

// Black for `periods` periods; none for 0.
void SendPorch(Engine& e, std::uint16_t periods) {
  if (periods == 0) return;
  ToneGrey64(e, 0);
  WaitClocks(e, periods);
}

// One line from bankOffset: sync, porch, dotColumn pixels switched at the
// rising clock edges, tail porch.
void SendSstvLine(Engine& e, const SstvSendPlan& plan) {
  ToneSync(e);
  WaitClocks(e, kSstvSyncPeriods);
  SendPorch(e, plan.porchPeriods);
  for (std::uint16_t n = 0; n < e.state.dotColumn; ++n) {
    WaitClockHigh(e);
    const std::uint8_t g = BankReadNext(e);
    ToneGrey64(e, std::min(g, kTopLevel));
    WaitClockLow(e);
    e.state.bankOffset = static_cast<std::uint16_t>(e.state.bankOffset + plan.columnStep - 1);
  }
  SendPorch(e, plan.tailPorchPeriods);
}

void SendPicture(Engine& e, const SstvSendPlan& plan) {
  WaitClocks(e, kSstvLeadInPeriods);
  e.state.bankSegment = kFrameBank;
  e.state.dotColumn = plan.pixels;
  e.state.lineStart = plan.firstOffset;
  e.state.bankOffset = plan.firstOffset;
  SendHeader(e, static_cast<std::uint8_t>(ModeRowOf(plan.mode).visCode));
  int repeat = kSstvRepeatEvery;
  for (std::uint16_t rows = plan.rows; rows > 0; --rows) {
    SendSstvLine(e, plan);
    if (QuitPressed(e)) break;
    if (--repeat == 0) {
      e.state.bankOffset = e.state.lineStart;
      SendSstvLine(e, plan);
      repeat = kSstvRepeatEvery;
    }
    e.state.lineStart = static_cast<std::uint16_t>(e.state.lineStart + plan.rowStep);
    e.state.bankOffset = e.state.lineStart;
  }
  ToneOff(e);
}

}  // namespace

void SendRobotBw8(Engine& e) { SendPicture(e, SendPlanOf(EngineMode::SendRobotBw8)); }
void SendRobotBw36(Engine& e) { SendPicture(e, SendPlanOf(EngineMode::SendRobotBw36)); }

}  // namespace quavel
