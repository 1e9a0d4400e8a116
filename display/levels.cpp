// The SSTV level adjustment: counts the grey levels of the picture on the
// screen, shows the counts as a bar chart on the mode-12h screen, lets the
// operator mark a black and a white point with a cursor, and then maps the
// picture linearly so the black point becomes 0 and the white point 63.
// The picture is off the screen while the chart is up; the working copy
// "temp.stv" (or memory, when that cannot be written) carries it and brings
// it back for the rewrite.
#include "display/levels.h"

#include <array>
#include <cmath>
#include <optional>

#include "console/console.h"
#include "display/frames.h"
#include "display/working_copy.h"
#include "platform/picture_geometry.h"
#include "store/formats/memory_image.h"
#include "store/sstv_files.h"

namespace quavel {

namespace {

constexpr int kCountedFirstX = 50;    // left of it: black porch and key legend
constexpr int kRewrittenFirstX = 37;  // the porch columns are rewritten too
constexpr int kLevels = 64;
constexpr int kTopLevel = 63;

constexpr int kChartLeftX = 110;
constexpr int kChartRightX = 430;  // one step right of the last bar (level 64)
constexpr int kLevelStepX = 5;
constexpr int kBaselineY = 10;
constexpr int kCursorTopY = 5;
constexpr int kPixelsPerBarDot = 20;
constexpr int kMaxBarDots = 469;  // so no bar passes row 479
constexpr int kMarkUnset = 999;
constexpr std::uint8_t kForeground = 15;
constexpr std::uint8_t kBackground = 0;

// Level counts as the shell holds its numbers: single precision.
using LevelCounts = std::array<float, kLevels>;

// Counts the levels 0..63 of the counted area; other byte values are not counted.
LevelCounts CountLevels(const BankBytes& frame) {
  LevelCounts counts{};
  for (int y = 0; y < kFrameRows; ++y) {
    for (int x = kCountedFirstX; x < kFrameWidth; ++x) {
      const int v = frame[static_cast<std::size_t>(y * kFrameWidth + x)];
      if (v <= kTopLevel) counts[static_cast<std::size_t>(v)] += 1.0f;
    }
  }
  return counts;
}

// The baseline and one bar per level, floor(count / 20) dots long, cut at 469.
void DrawChart(Display& d, const LevelCounts& counts) {
  d.DrawLine(kChartLeftX, kBaselineY, kChartRightX, kBaselineY, kForeground);
  for (int i = 0; i < kLevels; ++i) {
    int heightDots = static_cast<int>(std::floor(counts[static_cast<std::size_t>(i)] / kPixelsPerBarDot));
    if (heightDots > kMaxBarDots) heightDots = kMaxBarDots;
    const int x = kChartLeftX + kLevelStepX * i;
    d.DrawLine(x, kBaselineY, x, kBaselineY + heightDots, kForeground);
  }
}

struct LevelPoints {
  int black, white;  // levels 0..64, white > black
};

// The cursor loop; nullopt when the operator quits with "Q". "W" is taken
// only after "B" and only right of the black point, so the scale is positive.
std::optional<LevelPoints> ChooseLevelPoints(Program& p) {
  Display& d = p.pc.display;
  int cursorX = kChartLeftX;
  int blackMark = kMarkUnset;
  for (;;) {
    d.DrawLine(cursorX, kBaselineY, cursorX, kCursorTopY, kForeground);
    const char32_t key = ReadKeyDirect(p);
    d.DrawLine(cursorX, kBaselineY, cursorX, kCursorTopY, kBackground);
    switch (key) {
      case U'+':
        if (cursorX != kChartRightX) cursorX += kLevelStepX;
        break;
      case U'-':
        if (cursorX != kChartLeftX) cursorX -= kLevelStepX;
        break;
      case U'Q': return std::nullopt;
      case U'B':
        if (blackMark == kMarkUnset) {
          blackMark = cursorX;
          cursorX = kChartRightX;
        }
        break;
      case U'W':
        if (blackMark != kMarkUnset && cursorX > blackMark) {
          return LevelPoints{(blackMark - kChartLeftX) / kLevelStepX, (cursorX - kChartLeftX) / kLevelStepX};
        }
        break;
      default: break;
    }
  }
}

// Maps the rewritten area: v <= b -> 0, then floor((v - b) * s), held to 63.
// Bytes above 63 are taken as 63. s is single precision, the product double.
void RewriteLevels(BankBytes& frame, LevelPoints points) {
  const float scale = 63.0f / static_cast<float>(points.white - points.black);
  for (int y = 0; y < kFrameRows; ++y) {
    for (int x = kRewrittenFirstX; x < kFrameWidth; ++x) {
      std::uint8_t& dot = frame[static_cast<std::size_t>(y * kFrameWidth + x)];
      int v = dot > kTopLevel ? kTopLevel : dot;
      if (v < points.black) v = points.black;
      v = static_cast<int>(std::floor(static_cast<double>(v - points.black) * static_cast<double>(scale)));
      if (v > kTopLevel) v = kTopLevel;
      dot = static_cast<std::uint8_t>(v);
    }
  }
}

}  // namespace

// The whole adjustment: count, chart, cursor, rewrite.
Screen AdjustLevels(Program& p) {
  Display& d = p.pc.display;
  p.pc.speaker.Beep();
  const LevelCounts counts = CountLevels(p.pc.banks[kFrameBank]);
  SaveWorkingCopy(p);  // on failure the picture is held in memory

  d.ClearScreen();
  d.SetMode(DisplayMode::Vga12h);
  DrawChart(d, counts);
  const std::optional<LevelPoints> points = ChooseLevelPoints(p);
  if (!points) return Screen::SstvMenu;

  p.pc.speaker.Beep();
  DrawSstvDisplayFrame(p);
  RestoreWorkingCopy(p);
  RewriteLevels(p.pc.banks[kFrameBank], *points);
  d.MarkChanged();
  p.pc.speaker.Beep();
  return Screen::SstvCommandLoop;
}

}  // namespace quavel
