// Test-side 480-line fax signal generator, written from the published fax
// timing (not from the program's transmitter): a start signal of alternating
// 2300 Hz and 1500 Hz, 4 + 4 periods of 512 us per cycle; 20 phasing lines of
// a 1200 Hz sync of 5.12 ms and white; then 480 lines of a 1200 Hz sync of
// 5.12 ms and 512 pixels of 0.512 ms, 1500 Hz (black) to 2300 Hz (white) in
// 16 levels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/tone_writer.h"

namespace quavel::test {

inline constexpr double kFaxPixelSeconds = 512e-6;
inline constexpr double kFaxSyncSeconds = 5.12e-3;
inline constexpr double kFaxSyncHz = 1200.0;
inline constexpr int kFaxLines = 480;
inline constexpr int kFaxPixels = 512;

// The frequency of fax level g (0..15).
constexpr double FaxLevelHz(int g) { return 1500.0 + g * 800.0 / 15.0; }

// Level 0..15 of pixel x of picture line y.
using FaxPicture = std::function<int(int x, int y)>;

struct FaxSignalOptions {
  double leadInSeconds = 0.5;  // before the start signal
  double leadInHz = 1500.0;    // 0: silence
  int startCycles = 1220;      // about 20 s of start signal
  int phasingLines = 20;
  double tailSeconds = 0.5;  // black after the last line
};

std::vector<ToneSegment> FaxSignalSchedule(const FaxPicture& picture, const FaxSignalOptions& options = {});

// Writes the signal as a WAV; false when the file cannot be written.
bool WriteFaxSignalWav(const std::string& path, const FaxPicture& picture, const FaxSignalOptions& options = {},
                       const ToneWriterOptions& audio = {});

}  // namespace quavel::test
