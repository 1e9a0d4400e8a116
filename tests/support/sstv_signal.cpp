// Test-side SSTV signal generator from the published line timings (ms):
//
//   Robot B&W 8 s      120 lines  sync 10, scan 56                        66
//   Robot B&W 36 s     240 lines  sync 5.12, porch 6.88, scan 131.072,    150
//                                 porch 6.928
//   Robot colour 36 s  240 lines  sync 9, porch 3, Y 88, separator 4.5    150
//                                 (1500 Hz even lines, 2300 Hz odd), porch
//                                 1.5 (1900 Hz), chroma 44
//   Robot colour 72 s  240 lines  sync 9, porch 3, Y 138, then twice      300
//                                 separator 4.5, porch 1.5, chroma 69
//   Scottie 1          256 lines  separator 1.5, green 138.24, separator  428.22
//                                 1.5, blue 138.24, sync 9, porch 1.5, red
//                                 138.24; one 9 ms sync before line 0
//   Scottie 2          256 lines  the same with scans of 88.064           277.692
//   AVT 94 s           200 lines  three equal scans, no syncs             468.75
//
// Sync 1200 Hz, separators and porches 1500 Hz unless stated. The VIS
// header: 300 ms 1900 Hz, 10 ms 1200 Hz, 300 ms 1900 Hz, 30 ms 1200 Hz start
// bit, 7 data bits least significant first and an even parity bit, 30 ms
// each (1100 Hz for 1, 1300 Hz for 0), 30 ms 1200 Hz stop bit. The AVT
// picture starts 897 clock periods of 512 us after the begin of its 2300 Hz
// start tone, which follows a 100 ms 1900 Hz leader.
#include "tests/support/sstv_signal.h"

#include <algorithm>
#include <cmath>

namespace quavel::test {

namespace {

constexpr double kSyncHz = 1200, kBlackHz = 1500, kWhiteHz = 2300, kLeaderHz = 1900;
constexpr double kAvtStartToneS = 897 * 512e-6;
constexpr double kAvtLeaderS = 0.100;

struct LinePiece {
  double hz;  // 0: a scan
  double seconds;
  int scan;  // scan index when hz is 0
};

// The pieces of one line, in order.
std::vector<LinePiece> LinePieces(SstvTestMode mode, int line) {
  switch (mode) {
    case SstvTestMode::RobotBw8: return {{kSyncHz, 0.010, 0}, {0, 0.056, 0}};
    case SstvTestMode::RobotBw36:
      return {{kSyncHz, 0.00512, 0}, {kBlackHz, 0.00688, 0}, {0, 0.131072, 0}, {kBlackHz, 0.006928, 0}};
    case SstvTestMode::RobotColour36:
      return {{kSyncHz, 0.009, 0},    {kBlackHz, 0.003, 0},
              {0, 0.088, 0},          {line % 2 == 0 ? kBlackHz : kWhiteHz, 0.0045, 0},
              {kLeaderHz, 0.0015, 0}, {0, 0.044, 1}};
    case SstvTestMode::RobotColour72:
      return {{kSyncHz, 0.009, 0},   {kBlackHz, 0.003, 0},   {0, 0.138, 0},
              {kBlackHz, 0.0045, 0}, {kLeaderHz, 0.0015, 0}, {0, 0.069, 1},
              {kWhiteHz, 0.0045, 0}, {kLeaderHz, 0.0015, 0}, {0, 0.069, 2}};
    case SstvTestMode::Scottie1:
    case SstvTestMode::Scottie2: {
      const double scanS = mode == SstvTestMode::Scottie1 ? 0.13824 : 0.088064;
      return {{kBlackHz, 0.0015, 0}, {0, scanS, 0},         {kBlackHz, 0.0015, 0}, {0, scanS, 1},
              {kSyncHz, 0.009, 0},   {kBlackHz, 0.0015, 0}, {0, scanS, 2}};
    }
    case SstvTestMode::Avt94: return {{0, 0.15625, 0}, {0, 0.15625, 1}, {0, 0.15625, 2}};
  }
  return {};
}

double HeaderSeconds(SstvTestMode mode, const SstvSignalOptions& options) {
  if (!options.header) return 0;
  if (mode == SstvTestMode::Avt94) return kAvtLeaderS + kAvtStartToneS;
  double s = 0.910;
  if (mode == SstvTestMode::Scottie1 || mode == SstvTestMode::Scottie2) s += 0.009;
  return s;
}

}  // namespace

int LinesOf(SstvTestMode mode) {
  switch (mode) {
    case SstvTestMode::RobotBw8: return 120;
    case SstvTestMode::Scottie1:
    case SstvTestMode::Scottie2: return 256;
    case SstvTestMode::Avt94: return 200;
    default: return 240;
  }
}

int VisCodeOf(SstvTestMode mode) {
  switch (mode) {
    case SstvTestMode::RobotBw8: return 2;
    case SstvTestMode::RobotBw36: return 14;
    case SstvTestMode::RobotColour36: return 8;
    case SstvTestMode::RobotColour72: return 12;
    case SstvTestMode::Scottie1: return 60;
    case SstvTestMode::Scottie2: return 56;
    case SstvTestMode::Avt94: return -1;  // started by its start tone
  }
  return -1;
}

double LineSeconds(SstvTestMode mode) {
  double s = 0;
  for (const LinePiece& piece : LinePieces(mode, 0)) s += piece.seconds;
  return s;
}

double ScanStartSeconds(SstvTestMode mode, int scan) {
  double s = 0;
  for (const LinePiece& piece : LinePieces(mode, 0)) {
    if (piece.hz == 0 && piece.scan == scan) return s;
    s += piece.seconds;
  }
  return -1;
}

double ScanSeconds(SstvTestMode mode, int scan) {
  for (const LinePiece& piece : LinePieces(mode, 0)) {
    if (piece.hz == 0 && piece.scan == scan) return piece.seconds;
  }
  return 0;
}

double PictureStartSeconds(SstvTestMode mode, const SstvSignalOptions& options) { return HeaderSeconds(mode, options); }

std::vector<ToneSegment> VisHeader(int code) {
  std::vector<ToneSegment> tones = {{kLeaderHz, 0.300}, {kSyncHz, 0.010}, {kLeaderHz, 0.300}, {kSyncHz, 0.030}};
  int ones = 0;
  for (int bit = 0; bit < 7; ++bit) {
    const int value = (code >> bit) & 1;
    ones += value;
    tones.push_back({value ? 1100.0 : 1300.0, 0.030});
  }
  tones.push_back({ones % 2 ? 1100.0 : 1300.0, 0.030});
  tones.push_back({kSyncHz, 0.030});
  return tones;
}

std::vector<ToneSegment> SstvSignal(SstvTestMode mode, const ScanLevels& levels, const SstvSignalOptions& options) {
  std::vector<ToneSegment> tones;
  if (options.header) {
    if (mode == SstvTestMode::Avt94) {
      tones = {{kLeaderHz, kAvtLeaderS}, {kWhiteHz, kAvtStartToneS}};
    } else {
      tones = VisHeader(VisCodeOf(mode));
      if (mode == SstvTestMode::Scottie1 || mode == SstvTestMode::Scottie2) tones.push_back({kSyncHz, 0.009});
    }
  }
  const int lines = options.lines.value_or(LinesOf(mode));
  const int dots = std::max(1, options.dotsPerScan);
  for (int line = 0; line < lines; ++line) {
    for (const LinePiece& piece : LinePieces(mode, line)) {
      if (piece.hz != 0) {
        tones.push_back({piece.hz, piece.seconds});
        continue;
      }
      for (int dot = 0; dot < dots; ++dot) {
        const double level = std::clamp(levels(piece.scan, dot, line), 0.0, 60.0);
        tones.push_back({LevelHz(level), piece.seconds / dots});
      }
    }
  }
  return tones;
}

double FrequencyAt(const std::vector<ToneSegment>& schedule, double t) {
  double start = 0;
  for (const ToneSegment& segment : schedule) {
    if (t < start + segment.seconds) return t < start ? 0 : segment.frequencyHz;
    start += segment.seconds;
  }
  return 0;
}

double SegmentStart(const std::vector<ToneSegment>& schedule, std::size_t index) {
  double start = 0;
  for (std::size_t i = 0; i < index && i < schedule.size(); ++i) start += schedule[i].seconds;
  return start;
}

std::vector<std::uint8_t> ConverterValuesPerPeriod(const std::vector<ToneSegment>& schedule, int extraPeriods) {
  constexpr double kPeriodS = 512e-6;
  std::vector<std::uint8_t> values;
  double start = 0;
  std::size_t index = 0;
  for (std::int64_t period = 0;; ++period) {
    const double t = (static_cast<double>(period) + 0.25) * kPeriodS;
    while (index < schedule.size() && t >= start + schedule[index].seconds) {
      start += schedule[index].seconds;
      ++index;
    }
    if (index >= schedule.size()) break;
    values.push_back(static_cast<std::uint8_t>(ConverterValueOf(schedule[index].frequencyHz)));
  }
  values.insert(values.end(), static_cast<std::size_t>(std::max(0, extraPeriods)), 0);
  return values;
}

int ConverterValueOf(double frequencyHz) {
  if (frequencyHz <= 0) return 0;
  return static_cast<int>(std::clamp(std::lround(65 + 0.225 * (frequencyHz - 1500)), 0L, 255L));
}

}  // namespace quavel::test
