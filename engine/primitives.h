// The engine's primitives, from which every mode routine is built. All of
// them work on the one EngineState and the ports it names.
//
// Interface registers (at the port base b):
//   b     data     write  tone code
//   b+1   status   read   bit 3 clock, bits 7..4 converter nibble
//   b+2   control  write  0Fh idle/low nibble, 0Bh high nibble, 0Eh strobe
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "platform/interface_registers.h"

namespace quavel {

// The interface's status bit and control bytes the engine uses.
inline constexpr std::uint8_t kStatusClockBit = iface::kStatusClock;
inline constexpr std::uint8_t kControlIdle = iface::kControlIdleByte;
inline constexpr std::uint8_t kControlHighNibble = iface::kControlHighNibbleByte;
inline constexpr std::uint8_t kControlStrobe = iface::kControlStrobeByte;
// Tone codes: sync (1200 Hz) and black (1500 Hz); iface::kNoTone is none.
inline constexpr std::uint8_t kToneSync = 48;
inline constexpr std::uint8_t kToneBlack = 89;

// Clock waits. When the device gives up (stopped clock, program ending) they
// return at once and set state.stopped.
void WaitClockHigh(Engine& e);
void WaitClockLow(Engine& e);
// n times (WaitClockHigh, WaitClockLow): returns just after the n-th falling edge.
void WaitClocks(Engine& e, std::uint16_t n);

void StrobePulse(Engine& e);
// Reads one converter value into state.sample (just after a falling edge).
std::uint8_t ReadSample(Engine& e);
// state.sample <- GreyMap[state.sample].
std::uint8_t MapGrey(Engine& e);
// WaitClockHigh; StrobePulse; WaitClockLow; ReadSample: one clock period.
std::uint8_t ClockedRawSample(Engine& e);
// ClockedRawSample, then MapGrey.
std::uint8_t SampleGrey(Engine& e);
// Waits for a run of raw values below 16 and its end; sets state.syncFound.
void WaitLineSync(Engine& e);

// Takes a waiting key and returns its character; 0 when none was waiting or
// the key has no character. Returns 'q' once the engine has been stopped.
char32_t PollQuitKey(Engine& e);
inline bool QuitPressed(Engine& e) { return PollQuitKey(e) == U'q'; }

void ToneGrey16(Engine& e, std::uint8_t g);  // data <- (4g + 89) mod 256
void ToneGrey64(Engine& e, std::uint8_t g);  // data <- (g + 89) mod 256
void ToneSync(Engine& e);                    // data <- 48
void ToneOff(Engine& e);                     // data <- FFh

// Sets the dot at (dotColumn, dotRow) to colour k, then advances; after
// column 639 comes column 128 of the next row.
void PlotFaxDot(Engine& e, std::uint8_t k);
std::uint8_t BankReadNext(Engine& e);
void BankWriteNext(Engine& e, std::uint8_t b);
// Stores state.sample at bankOffset of bank A000h, then bankOffset + 1.
void FramePutNext(Engine& e);

}  // namespace quavel
