// The grey-scale test display: the sixteen fax greys as vertical bars 40
// dots wide across the whole mode-12h screen, black at the left, with a
// border dashed four dots black, four dots colour 7, for checking a monitor.
#include "display/grayscale.h"

#include "console/console.h"
#include "display/palettes.h"

namespace quavel {

namespace {

constexpr int kBars = 16;
constexpr int kBarWidthDots = 40;
constexpr int kRightX = 639;
constexpr int kBottomY = 479;
constexpr std::uint8_t kBorderColour = 7;
constexpr std::uint8_t kDashColour = 0;
constexpr std::uint16_t kDashPattern = 0xF0F0;  // four dots drawn, four left

}  // namespace

// Shows the bars until a key, then the menu of the current family.
Screen GrayscaleDisplay(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Vga12h);
  d.ClearScreen();
  SetFaxGreyPalette(d);
  for (int k = 1; k <= kBars; ++k) {
    d.FillBox(kBarWidthDots * (k - 1), 0, kBarWidthDots * k - 1, kBottomY, static_cast<std::uint8_t>(k - 1));
  }
  d.DrawBox(0, 0, kRightX, kBottomY, kBorderColour);
  d.DrawBox(0, 0, kRightX, kBottomY, kDashColour, kDashPattern);
  WaitMenuKey(p);
  return FamilyMenu(p);
}

}  // namespace quavel
