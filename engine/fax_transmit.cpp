// Fax transmission, redraw and the one-sample report. The signal sent:
//   lead-in      512 periods, no tone written
//   start        1220 cycles of white (149) 4 periods, black (89) 4 periods
//   phasing      20 lines of sync (48) 10 periods, white 512 periods
//   picture      480 lines of sync 10 periods, 512 pixels of one period
// Every line is 522 periods from falling edge to falling edge.
#include "engine/fax_transmit.h"

#include "engine/primitives.h"
#include "platform/picture_geometry.h"

namespace quavel {

namespace {

constexpr std::uint16_t kLeadInPeriods = 512;
constexpr int kStartCycles = 1220;
constexpr std::uint16_t kStartHalfCyclePeriods = 4;
constexpr int kPhasingLines = 20;
constexpr std::uint16_t kSyncPeriods = 10;
constexpr std::uint16_t kPixelsPerLine = 512;
constexpr int kBytesPerLine = 256;
constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kBlack = 0;

}  // namespace

void SendFax(Engine& e) {
  WaitClocks(e, kLeadInPeriods);
  for (int i = 0; i < kStartCycles; ++i) {
    ToneGrey16(e, kWhite);
    WaitClocks(e, kStartHalfCyclePeriods);
    ToneGrey16(e, kBlack);
    WaitClocks(e, kStartHalfCyclePeriods);
  }
  for (int i = 0; i < kPhasingLines; ++i) {
    ToneSync(e);
    WaitClocks(e, kSyncPeriods);
    ToneGrey16(e, kWhite);
    WaitClocks(e, kPixelsPerLine);
  }
  for (int line = 0; line < kFaxLines; ++line) {
    SendFaxLine(e);
    if (QuitPressed(e)) return;
  }
}

void SendFaxLine(Engine& e) {
  EngineState& s = e.state;
  ToneSync(e);
  WaitClocks(e, kSyncPeriods);
  for (int i = 0; i < kBytesPerLine; ++i) {
    s.packedByte = BankReadNext(e);
    WaitClockHigh(e);
    ToneGrey16(e, static_cast<std::uint8_t>(s.packedByte >> 4));
    WaitClockLow(e);
    WaitClockHigh(e);
    ToneGrey16(e, static_cast<std::uint8_t>(s.packedByte & 0x0F));
    WaitClockLow(e);
  }
}

void RedrawFaxPlane(Engine& e) {
  EngineState& s = e.state;
  s.dotRow = 0;
  s.dotColumn = kFaxFirstColumn;
  while (s.dotRow != kFaxLines) {
    s.packedByte = BankReadNext(e);
    PlotFaxDot(e, static_cast<std::uint8_t>(s.packedByte >> 4));
    PlotFaxDot(e, static_cast<std::uint8_t>(s.packedByte & 0x0F));
  }
}

void ReportSample(Engine& e) { e.pc.banks[kParamBank][0] = SampleGrey(e); }

}  // namespace quavel
