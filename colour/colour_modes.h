// The colour SSTV modes of today's air, as their lines are laid out on the
// air: every part of a line from sync to sync (or, for the Scottie modes,
// from the porch before green on), its tone or the picture channel it scans,
// and how long it lasts. Receiving and sending both read these rows and
// nothing else, so what differs between modes is data here, not code.
// Names, short names and families stay in the engine's mode rows
// (engine/mode_table.h), found by the same header code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quavel::colour {

inline constexpr double kSyncHz = 1200, kBlackHz = 1500, kWhiteHz = 2300, kChromaPorchHz = 1900;

enum class PartKind : std::uint8_t {
  Tone,       // a steady tone of `toneHz`
  Separator,  // 1500 Hz on even lines, 2300 Hz on odd: says which difference follows
  Scan,       // `dots` picture values of `channel`, evenly over the part
};

enum class Channel : std::uint8_t {
  None,
  Red,
  Green,
  Blue,
  Y,        // luminance of the line's row (PD: of its first row)
  YSecond,  // PD: luminance of the line's second row
  RY,       // R-Y (PD: the mean of the line's two rows)
  BY,       // B-Y
  Chroma,   // R-Y on even lines, B-Y on odd (the pair of rows shares both)
};

// How a mode's channels make the picture's colours.
enum class ColourForm : std::uint8_t {
  Rgb,              // Martin, Scottie, Wraase, Pasokon
  YChromaAlternate,  // Robot 12 and 36: one colour difference a line
  YChroma,          // Robot 24 and 72: both on every line
  YChromaPaired,    // PD: two picture rows a line, their mean differences
};

struct LinePart {
  PartKind kind = PartKind::Tone;
  double ms = 0;
  double toneHz = 0;  // a Tone's frequency
  Channel channel = Channel::None;
  int dots = 0;  // a Scan's picture values
};

inline constexpr std::size_t kMostParts = 10;

struct ColourMode {
  int visCode = -1;
  int width = 0, height = 0;  // the picture
  int lines = 0;              // radio lines (PD: height / 2)
  ColourForm form = ColourForm::Rgb;
  double leadSyncMs = 0;  // a sync sent once before the first line (Scottie)
  std::array<LinePart, kMostParts> parts{};
  std::size_t partCount = 0;

  constexpr std::span<const LinePart> Parts() const { return {parts.data(), partCount}; }
};

namespace layout {

constexpr LinePart Sync(double ms) { return {.kind = PartKind::Tone, .ms = ms, .toneHz = kSyncHz}; }
constexpr LinePart Black(double ms) { return {.kind = PartKind::Tone, .ms = ms, .toneHz = kBlackHz}; }
constexpr LinePart ChromaPorch(double ms) { return {.kind = PartKind::Tone, .ms = ms, .toneHz = kChromaPorchHz}; }
constexpr LinePart Tone(double ms, double hz) { return {.kind = PartKind::Tone, .ms = ms, .toneHz = hz}; }
constexpr LinePart Separator(double ms) { return {.kind = PartKind::Separator, .ms = ms}; }
constexpr LinePart Scan(Channel channel, double ms, int dots) {
  return {.kind = PartKind::Scan, .ms = ms, .channel = channel, .dots = dots};
}

template <typename... Parts>
constexpr ColourMode Mode(int vis, int width, int height, int lines, ColourForm form, double leadSyncMs,
                          Parts... parts) {
  static_assert(sizeof...(Parts) <= kMostParts);
  return ColourMode{.visCode = vis,
                    .width = width,
                    .height = height,
                    .lines = lines,
                    .form = form,
                    .leadSyncMs = leadSyncMs,
                    .parts = {parts...},
                    .partCount = sizeof...(Parts)};
}

using enum Channel;
using enum ColourForm;

// Martin: sync, then green, blue and red each after 0.572 ms of black, and
// black to close the line.
constexpr ColourMode Martin(int vis, double scanMs) {
  return Mode(vis, 320, 256, 256, Rgb, 0, Sync(4.862), Black(0.572), Scan(Green, scanMs, 320), Black(0.572),
              Scan(Blue, scanMs, 320), Black(0.572), Scan(Red, scanMs, 320), Black(0.572));
}

// Scottie: the sync stands before red, in mid-line; one more sync before
// the first line puts a sync before line 0's green too.
constexpr ColourMode Scottie(int vis, double scanMs) {
  return Mode(vis, 320, 256, 256, Rgb, 9, Black(1.5), Scan(Green, scanMs, 320), Black(1.5), Scan(Blue, scanMs, 320),
              Sync(9), Black(1.5), Scan(Red, scanMs, 320));
}

// PD: two picture rows a line, Y of the first, the pair's R-Y and B-Y, Y of
// the second, in four equal scans without gaps.
constexpr ColourMode Pd(int vis, int width, int height, double dotMs) {
  const double scan = width * dotMs;
  return Mode(vis, width, height, height / 2, YChromaPaired, 0, Sync(20), Black(2.08), Scan(Y, scan, width),
              Scan(RY, scan, width), Scan(BY, scan, width), Scan(YSecond, scan, width));
}

// Pasokon: in units of 1/4800, 1/3200 or 1/2400 s, sync 25, black 5 before
// each colour and after the last, colours 640 each.
constexpr ColourMode Pasokon(int vis, double unitMs) {
  return Mode(vis, 640, 496, 496, Rgb, 0, Sync(25 * unitMs), Black(5 * unitMs), Scan(Red, 640 * unitMs, 640),
              Black(5 * unitMs), Scan(Green, 640 * unitMs, 640), Black(5 * unitMs), Scan(Blue, 640 * unitMs, 640),
              Black(5 * unitMs));
}

}  // namespace layout

inline constexpr std::array kColourModes{
    // Robot 12 colour: sync 7, Y 60, separator 3, one difference 30. Only
    // the totals are published first-hand; this order is the one in use.
    layout::Mode(0, 160, 120, 120, ColourForm::YChromaAlternate, 0, layout::Sync(7),
                 layout::Scan(Channel::Y, 60, 160), layout::Separator(3), layout::Scan(Channel::Chroma, 30, 80)),
    // Robot 24 colour: Robot 72's split in a 200 ms line, half as many dots.
    layout::Mode(4, 160, 120, 120, ColourForm::YChroma, 0, layout::Sync(9), layout::Black(3),
                 layout::Scan(Channel::Y, 88, 160), layout::Tone(4.5, kBlackHz), layout::ChromaPorch(1.5),
                 layout::Scan(Channel::RY, 44, 80), layout::Tone(4.5, kWhiteHz), layout::ChromaPorch(1.5),
                 layout::Scan(Channel::BY, 44, 80)),
    // Robot 36: sync 9, porch 3, Y 88, separator 4.5, porch 1.5, one
    // difference 44 (R-Y on even lines, B-Y on odd).
    layout::Mode(8, 320, 240, 240, ColourForm::YChromaAlternate, 0, layout::Sync(9), layout::Black(3),
                 layout::Scan(Channel::Y, 88, 320), layout::Separator(4.5), layout::ChromaPorch(1.5),
                 layout::Scan(Channel::Chroma, 44, 160)),
    // Robot 72: both differences on every line.
    layout::Mode(12, 320, 240, 240, ColourForm::YChroma, 0, layout::Sync(9), layout::Black(3),
                 layout::Scan(Channel::Y, 138, 320), layout::Tone(4.5, kBlackHz), layout::ChromaPorch(1.5),
                 layout::Scan(Channel::RY, 69, 160), layout::Tone(4.5, kWhiteHz), layout::ChromaPorch(1.5),
                 layout::Scan(Channel::BY, 69, 160)),
    layout::Scottie(60, 138.24),  // Scottie 1: 428.22 ms
    layout::Scottie(56, 88.064),  // Scottie 2: 277.692 ms
    layout::Scottie(76, 345.6),   // Scottie DX: 1050.3 ms
    layout::Martin(44, 146.432),  // Martin 1: 446.446 ms
    layout::Martin(40, 73.216),   // Martin 2: 226.798 ms
    layout::Pd(93, 320, 256, 0.286),  // PD 50: 388.16 ms
    layout::Pd(99, 320, 256, 0.532),  // PD 90: 703.04 ms
    layout::Pd(95, 640, 496, 0.19),   // PD 120: 508.48 ms
    layout::Pd(98, 512, 400, 0.382),  // PD 160: 804.416 ms
    layout::Pd(96, 640, 496, 0.286),  // PD 180: 754.24 ms
    layout::Pd(97, 640, 496, 0.382),  // PD 240: 1000 ms
    layout::Pd(94, 800, 616, 0.286),  // PD 290: 937.28 ms
    // Wraase SC2-180: sync 5.5225, porch 0.5, red, green, blue 235 each.
    layout::Mode(55, 320, 256, 256, ColourForm::Rgb, 0, layout::Sync(5.5225), layout::Black(0.5),
                 layout::Scan(Channel::Red, 235, 320), layout::Scan(Channel::Green, 235, 320),
                 layout::Scan(Channel::Blue, 235, 320)),
    layout::Pasokon(113, 1000.0 / 4800),  // P3: 409.375 ms
    layout::Pasokon(114, 1000.0 / 3200),  // P5: 614.0625 ms
    layout::Pasokon(115, 1000.0 / 2400),  // P7: 818.75 ms
};

// The line period, sync to sync, in ms.
constexpr double LineMs(const ColourMode& mode) {
  double ms = 0;
  for (const LinePart& part : mode.Parts()) ms += part.ms;
  return ms;
}

// Where the line's sync starts, in ms from the line's first part.
constexpr double SyncOffsetMs(const ColourMode& mode) {
  double ms = 0;
  for (const LinePart& part : mode.Parts()) {
    if (part.kind == PartKind::Tone && part.toneHz == kSyncHz) return ms;
    ms += part.ms;
  }
  return 0;
}

// The line's sync pulse, in ms.
constexpr double SyncMs(const ColourMode& mode) {
  for (const LinePart& part : mode.Parts())
    if (part.kind == PartKind::Tone && part.toneHz == kSyncHz) return part.ms;
  return 0;
}

// The picture after its header: the lead sync and every line, in seconds.
constexpr double PictureSeconds(const ColourMode& mode) {
  return (mode.leadSyncMs + mode.lines * LineMs(mode)) / 1000;
}

// The mode of a header code; nullptr for a code no colour mode has.
constexpr const ColourMode* ColourModeOfVis(int visCode) {
  for (const ColourMode& mode : kColourModes)
    if (mode.visCode == visCode) return &mode;
  return nullptr;
}

}  // namespace quavel::colour
