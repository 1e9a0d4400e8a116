// Fax transmission, redraw and the one-sample report. The signal sent is
// laid out in engine/fax_timing.h: lead-in, start signal, phasing, picture;
// every line is 522 periods from falling edge to falling edge.
#include "engine/fax_transmit.h"

#include "engine/fax_timing.h"
#include "engine/primitives.h"
#include "platform/picture_geometry.h"

namespace quavel {

namespace {

constexpr int kBytesPerLine = kFaxPixelsPerLine / 2;
constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kBlack = 0;

}  // namespace

// The memory cursor is not set here, so it must already stand at FaxPlane's first byte. Quit is
// polled only after a picture line, never during the lead-in, start signal or phasing.
void SendFax(Engine& e) {
  WaitClocks(e, kFaxLeadInPeriods);
  for (int i = 0; i < kFaxStartCycles; ++i) {
    ToneGrey16(e, kWhite);
    WaitClocks(e, kFaxStartHalfCyclePeriods);
    ToneGrey16(e, kBlack);
    WaitClocks(e, kFaxStartHalfCyclePeriods);
  }
  for (int i = 0; i < kFaxPhasingLines; ++i) {
    ToneSync(e);
    WaitClocks(e, kFaxSyncPeriods);
    ToneGrey16(e, kWhite);
    WaitClocks(e, kFaxPixelsPerLine);
  }
  for (int line = 0; line < kFaxLines; ++line) {
    SendFaxLine(e);
    if (QuitPressed(e)) return;
  }
}

void SendFaxLine(Engine& e) {
  EngineState& s = e.state;
  ToneSync(e);
  WaitClocks(e, kFaxSyncPeriods);
  for (int i = 0; i < kBytesPerLine; ++i) {
    s.packedByte = BankReadNext(e);
    // Each pixel's tone is written once the clock is high, then held through the low wait, so a
    // pixel takes one period: 10 + 256 * 2 = 522 a line. The high nibble goes first, as
    // ReceiveFaxPair packs it.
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
  // PlotFaxDot advances dotColumn and dotRow, which ends the loop after 480 * 256 = 122880 bytes.
  while (s.dotRow != kFaxLines) {
    s.packedByte = BankReadNext(e);
    PlotFaxDot(e, static_cast<std::uint8_t>(s.packedByte >> 4));
    PlotFaxDot(e, static_cast<std::uint8_t>(s.packedByte & 0x0F));
  }
}

// Offset 0 also holds the mode byte, so the sample replaces the mode that was run.
void ReportSample(Engine& e) { e.pc.banks[kParamBank][0] = SampleGrey(e); }

}  // namespace quavel
