// SSTV black-and-white transmit of the SSTV frame (bank A000h) through the
// tone generator: Robot 8 s (mode 20) and 36 s (mode 21), each with its mode
// header (start bit, seven data bits least significant first, even parity,
// stop bit) and then its lines, each led by a sync tone. Every fifth row sent
// goes out twice, so 100 or 200 frame rows fill 120 or 240 lines.
//
//   mode  code  lines  pixels  columns sent          rows sent    line
//   20    2     120    120     57, 59, ..., 295      0, 2, .. 198  130 periods
//   21    14    240    256     64..319               0..199        293 periods
//
// Tone codes: 48 sync and header start/stop bits, 64 header bit 0 (1300 Hz),
// 29 header bit 1 (1100 Hz), 89 + level a pixel (levels above 63 are sent as
// 63), FFh tone off.
#include <algorithm>
#include <cstdint>

#include "engine/primitives.h"
#include "engine/sstv_routines.h"

namespace quavel {

namespace {

constexpr std::uint16_t kLeadInPeriods = 512;
constexpr std::uint8_t kHeaderBit0 = 64;
constexpr std::uint8_t kHeaderBit1 = 29;
constexpr std::uint8_t kStartStopBit = 3;  // SendVisTone value for 1200 Hz
constexpr std::uint8_t kTopLevel = 63;
constexpr std::uint16_t kSyncPeriods = 10;
constexpr std::uint16_t kPorchPeriods = 13;     // mode 21: black before the pixels
constexpr std::uint16_t kTailPorchPeriods = 14; // mode 21: black after them
constexpr int kRepeatEvery = 5;

// One transmit mode: header code and the walk over the frame.
struct SendPlan {
  std::uint8_t visCode;
  std::uint16_t pixels;       // per line
  std::uint16_t firstOffset;  // of row 0's first pixel
  std::uint16_t rowStep;      // frame offset from one row sent to the next
  std::uint16_t rows;         // frame rows sent
};

constexpr SendPlan kRobotBw8Plan{2, 120, 57, 640, 100};
constexpr SendPlan kRobotBw36Plan{14, 256, 64, 320, 200};

// One header bit: code 64 for 0, 29 for 1, 48 otherwise; held 58 periods
// with selector 0, else 59.
void SendVisTone(Engine& e, std::uint8_t bit, std::uint8_t lengthSelector) {
  const std::uint8_t code = bit == 0 ? kHeaderBit0 : bit == 1 ? kHeaderBit1 : kToneSync;
  e.pc.ports.Out(e.state.dataPort, code);
  WaitClocks(e, lengthSelector == 0 ? 58 : 59);
}

// The ten header tones, lengths alternating 58 and 59 periods (585 in all).
void SendHeader(Engine& e, std::uint8_t code) {
  std::uint8_t ones = 0;
  SendVisTone(e, kStartStopBit, 0);
  for (int bit = 0; bit < 7; ++bit) {
    const std::uint8_t value = (code >> bit) & 1;
    ones = static_cast<std::uint8_t>(ones + value);
    SendVisTone(e, value, static_cast<std::uint8_t>((bit + 1) % 2));
  }
  SendVisTone(e, ones % 2, 0);
  SendVisTone(e, kStartStopBit, 1);
}

// One line from bankOffset: sync, (porch), dotColumn pixels switched at the
// rising clock edges, (porch). Mode 20 skips every second column.
void SendSstvLine(Engine& e) {
  ToneSync(e);
  WaitClocks(e, kSyncPeriods);
  const bool bw36 = e.state.mode == 21;
  if (bw36) {
    ToneGrey64(e, 0);
    WaitClocks(e, kPorchPeriods);
  }
  for (std::uint16_t n = 0; n < e.state.dotColumn; ++n) {
    WaitClockHigh(e);
    const std::uint8_t g = BankReadNext(e);
    ToneGrey64(e, std::min(g, kTopLevel));
    WaitClockLow(e);
    if (!bw36) ++e.state.bankOffset;
  }
  if (bw36) {
    ToneGrey64(e, 0);
    WaitClocks(e, kTailPorchPeriods);
  }
}

void SendPicture(Engine& e, const SendPlan& plan) {
  WaitClocks(e, kLeadInPeriods);
  e.state.bankSegment = kFrameBank;
  e.state.dotColumn = plan.pixels;
  e.state.lineStart = plan.firstOffset;
  e.state.bankOffset = plan.firstOffset;
  SendHeader(e, plan.visCode);
  int repeat = kRepeatEvery;
  for (std::uint16_t rows = plan.rows; rows > 0; --rows) {
    SendSstvLine(e);
    if (QuitPressed(e)) break;
    if (--repeat == 0) {
      e.state.bankOffset = e.state.lineStart;
      SendSstvLine(e);
      repeat = kRepeatEvery;
    }
    e.state.lineStart = static_cast<std::uint16_t>(e.state.lineStart + plan.rowStep);
    e.state.bankOffset = e.state.lineStart;
  }
  ToneOff(e);
}

}  // namespace

void SendRobotBw8(Engine& e) { SendPicture(e, kRobotBw8Plan); }
void SendRobotBw36(Engine& e) { SendPicture(e, kRobotBw36Plan); }

}  // namespace quavel
