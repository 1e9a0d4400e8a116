// The tune meter: a vertical scale on the mode-12h screen whose pixel row is
// the converter value itself (row v for value v), with markers at level 64,
// and a short bar that follows the converter as fast as it can be read, until
// any key. The data register is never written, so a sounding tone goes on.
// No settle pause is made between the register accesses: the simulated
// device needs none.
#include "interface/tune_display.h"

#include <array>

#include "console/console.h"
#include "interface/probe.h"
#include "interface/registers.h"

namespace quavel {

namespace {

constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kBlack = 0;
constexpr int kBarLeftX = 291;
constexpr int kBarRightX = 309;

struct Segment2D {
  int x0, y0, x1, y1;
};

// The scale's two edges and the two triangular markers pointing at row 64.
constexpr std::array<Segment2D, 8> kMeterLines = {{
    {290, 0, 290, 255},
    {310, 0, 310, 255},
    {280, 74, 290, 64},
    {280, 54, 290, 64},
    {280, 54, 280, 74},
    {320, 74, 310, 64},
    {320, 54, 310, 64},
    {320, 54, 320, 74},
}};

}  // namespace

// Draws the meter and moves its bar with the converter until a key comes.
Screen TuneDisplay(Program& p) {
  if (p.shell.portBase == 0) return NoInterface(p, "there is nothing to tune");
  Display& d = p.pc.display;
  d.ClearScreen();
  d.SetMode(DisplayMode::Vga12h);
  for (const Segment2D& s : kMeterLines) d.DrawLine(s.x0, s.y0, s.x1, s.y1, kWhite);

  for (;;) {
    const std::uint8_t sample = ReadConverterDirect(p.pc.ports, p.shell.portBase);
    d.DrawLine(kBarLeftX, p.shell.tuneBarLevel, kBarRightX, p.shell.tuneBarLevel, kBlack);
    d.DrawLine(kBarLeftX, sample, kBarRightX, sample, kWhite);
    p.shell.tuneBarLevel = sample;
    if (p.pc.keyboard.KeyWaiting()) {
      p.pc.keyboard.TakeKey();
      d.ClearScreen();
      return FamilyMenu(p);
    }
  }
}

}  // namespace quavel
