// The engine's primitives: clock waits, the clocked conversion, tone writes,
// the fax dot and the memory cursor. Every clock wait is one PollUntil call on
// the status register; when the device gives up (nullopt) the engine is marked
// stopped, every later wait returns at once, no primitive touches a port any
// more, and PollQuitKey reads "q", so each action ends as if stopped by hand.
//
// Conversion protocol (status bits 7..4 carry one nibble of the latched value):
//   strobe   control 0Eh, settle, control 0Fh   (latches the value)
//   read     status (low nibble, control 0Fh), control 0Bh, settle,
//            status (high nibble), control 0Fh
#include "engine/primitives.h"

#include "platform/picture_geometry.h"

namespace quavel {

namespace {

constexpr std::uint8_t kSyncLimit = 16;  // raw values below this are sync

// One clock wait: status bit 3 must read `want` (0 or kStatusClockBit).
void WaitClockLevel(Engine& e, std::uint8_t want) {
  EngineState& s = e.state;
  if (s.stopped) return;
  if (!e.pc.ports.PollUntil(s.statusPort, kStatusClockBit, want)) s.stopped = true;
}

// Moves the memory cursor to the next byte; offset FFFFh continues at offset 0
// of the next 64 KiB bank.
void AdvanceCursor(EngineState& s) {
  if (s.bankOffset == 0xFFFF) {
    s.bankOffset = 0;
    s.bankSegment = static_cast<std::uint16_t>(s.bankSegment + 0x1000);
  } else {
    ++s.bankOffset;
  }
}

// Writes a tone code to the data register.
void WriteTone(Engine& e, std::uint8_t code) {
  if (e.state.stopped) return;
  e.pc.ports.Out(e.state.dataPort, code);
}

}  // namespace

void WaitClockHigh(Engine& e) { WaitClockLevel(e, kStatusClockBit); }

void WaitClockLow(Engine& e) { WaitClockLevel(e, 0); }

void WaitClocks(Engine& e, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n && !e.state.stopped; ++i) {
    WaitClockHigh(e);
    WaitClockLow(e);
  }
}

void StrobePulse(Engine& e) {
  EngineState& s = e.state;
  if (s.stopped) return;
  e.pc.ports.Out(s.controlPort, kControlStrobe);
  e.pc.ports.Settle(s.controlPort);
  e.pc.ports.Out(s.controlPort, kControlIdle);
}

std::uint8_t ReadSample(Engine& e) {
  EngineState& s = e.state;
  if (s.stopped) return s.sample;
  Ports& ports = e.pc.ports;
  s.lowRead = ports.In(s.statusPort);
  ports.Out(s.controlPort, kControlHighNibble);
  ports.Settle(s.controlPort);
  s.highRead = ports.In(s.statusPort);
  ports.Out(s.controlPort, kControlIdle);
  s.lowRead = static_cast<std::uint8_t>((s.lowRead & 0xF0) >> 4);
  s.sample = static_cast<std::uint8_t>((s.highRead & 0xF0) + s.lowRead);
  return s.sample;
}

std::uint8_t MapGrey(Engine& e) {
  EngineState& s = e.state;
  s.sample = e.pc.banks[kTableBank][s.sample];
  return s.sample;
}

std::uint8_t ClockedRawSample(Engine& e) {
  WaitClockHigh(e);
  StrobePulse(e);
  WaitClockLow(e);
  return ReadSample(e);
}

std::uint8_t SampleGrey(Engine& e) {
  ClockedRawSample(e);
  return MapGrey(e);
}

void WaitLineSync(Engine& e) {
  EngineState& s = e.state;
  do {
    if (QuitPressed(e)) {
      s.syncFound = 0;
      return;
    }
  } while (ClockedRawSample(e) >= kSyncLimit);
  do {
    if (QuitPressed(e)) {
      s.syncFound = 0;
      return;
    }
  } while (ClockedRawSample(e) < kSyncLimit);
  s.syncFound = 1;
}

char32_t PollQuitKey(Engine& e) {
  if (e.state.stopped) return U'q';
  Keyboard& keyboard = e.pc.keyboard;
  if (!keyboard.KeyWaiting()) return 0;
  const Key key = keyboard.TakeKey();
  return key.HasCharacter() ? key.character : 0;
}

void ToneGrey16(Engine& e, std::uint8_t g) { WriteTone(e, static_cast<std::uint8_t>(4 * g + kToneBlack)); }

void ToneGrey64(Engine& e, std::uint8_t g) { WriteTone(e, static_cast<std::uint8_t>(g + kToneBlack)); }

void ToneSync(Engine& e) { WriteTone(e, kToneSync); }

void ToneOff(Engine& e) { WriteTone(e, iface::kNoTone); }

void PlotFaxDot(Engine& e, std::uint8_t k) {
  EngineState& s = e.state;
  e.pc.display.SetDot(s.dotColumn, s.dotRow, k);
  if (++s.dotColumn == kScreenWidthDots) {
    s.dotColumn = kFaxFirstColumn;
    ++s.dotRow;
  }
}

std::uint8_t BankReadNext(Engine& e) {
  EngineState& s = e.state;
  const std::uint8_t b = e.pc.banks[s.bankSegment][s.bankOffset];
  AdvanceCursor(s);
  return b;
}

void BankWriteNext(Engine& e, std::uint8_t b) {
  EngineState& s = e.state;
  e.pc.banks[s.bankSegment][s.bankOffset] = b;
  AdvanceCursor(s);
}

void FramePutNext(Engine& e) {
  EngineState& s = e.state;
  e.pc.banks[kFrameBank][s.bankOffset] = s.sample;
  ++s.bankOffset;  // wraps within bank A000h
}

}  // namespace quavel
