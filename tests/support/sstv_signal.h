// Test-side SSTV signal generator, written from the published mode timings
// (not from the program's transmitter): the VIS mode header and the picture
// lines of the seven received modes, as a tone schedule for tone_writer.
//
// Dot tones run from 1500 Hz (black) to 2300 Hz (white); a dot is given as an
// SSTV grey level 0..60, sent as 1500 + level * 800 / 60 Hz, so that the
// interface reads it as 65 + 3 level, in the middle of its grey bin.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tests/support/tone_writer.h"

namespace quavel::test {

enum class SstvTestMode { RobotBw8, RobotBw36, RobotColour36, RobotColour72, Scottie1, Scottie2, Avt94 };

// Level 0..60 of dot `dot` (0..dots-1) of scan `scan` of picture line `line`.
// Scans are numbered in the order the line sends them: Robot colour Y, then
// the chroma scan(s); Scottie green, blue, red; AVT its three scans; B&W 0.
using ScanLevels = std::function<double(int scan, int dot, int line)>;

struct SstvSignalOptions {
  int dotsPerScan = 320;
  std::optional<int> lines;  // default: the mode's own line count
  bool header = true;        // VIS header (AVT: its start tone instead)
};

// The mode's published line count and VIS code.
int LinesOf(SstvTestMode mode);
int VisCodeOf(SstvTestMode mode);
// Published length of one line, and the start and length of a scan within
// the line, in seconds from the start of the line (the Robot lines begin
// with their sync pulse; Scottie lines with the separator before green,
// their sync standing before red; AVT lines have none).
double LineSeconds(SstvTestMode mode);
double ScanStartSeconds(SstvTestMode mode, int scan);
double ScanSeconds(SstvTestMode mode, int scan);

// Frequency of an SSTV level.
constexpr double LevelHz(double level) { return 1500.0 + level * 800.0 / 60.0; }

// Time (s) from the start of the transmission to the start of picture line 0.
double PictureStartSeconds(SstvTestMode mode, const SstvSignalOptions& options = {});

// The VIS header of `code`: leader, break, leader, start bit, seven data bits
// least significant first, even parity, stop bit (910 ms).
std::vector<ToneSegment> VisHeader(int code);

// The whole transmission (header, then the lines).
std::vector<ToneSegment> SstvSignal(SstvTestMode mode, const ScanLevels& levels, const SstvSignalOptions& options = {});

// The frequency a schedule sounds at time t (s); 0 past its end.
double FrequencyAt(const std::vector<ToneSegment>& schedule, double t);
// Start time (s) of segment `index`.
double SegmentStart(const std::vector<ToneSegment>& schedule, std::size_t index);
// The converter value of each 512-us clock period of a schedule, read a
// quarter period in (where the strobe falls); `extraPeriods` of 0 after it.
std::vector<std::uint8_t> ConverterValuesPerPeriod(const std::vector<ToneSegment>& schedule, int extraPeriods = 0);
// The interface's reading of frequency f: 65 + 0.225 (f - 1500), rounded,
// held to 0..255 (0 for silence).
int ConverterValueOf(double frequencyHz);

}  // namespace quavel::test
