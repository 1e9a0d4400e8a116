// The SSTV picture screen (mode 13h, 64 greys, the key legend left of the
// picture) and the four-picture page screen (mode 12h, white page area).
#include "display/frames.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "display/palettes.h"

namespace quavel {

namespace {

// The legend of the SSTV command loop: save, transmit, quit, levels, repair,
// one blank line between them.
constexpr std::array<std::string_view, 9> kSstvLegend{"<S>", "", "<T>", "", "<Q>", "", "<C>", "", "<R>"};

}  // namespace

void DrawSstvDisplayFrame(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Vga13h);
  d.ClearScreen();
  SetSstvGreyPalette(d);
  d.MoveCursor(1, 1);
  for (std::string_view line : kSstvLegend) {
    d.Print(line);
    d.LineBreak();
  }
}

void DrawPageFrame(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Vga12h);
  d.ClearScreen();
  SetFaxGreyPalette(d);
  d.ClearScreen();
  d.FillBox(128, 200, 639, 479, 15);
}

}  // namespace quavel
