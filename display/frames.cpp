// The picture screens' frames: the fax picture screen (mode 12h, 16 greys, the
// picture outline at columns 128..639 and the command column on the left), the
// SSTV picture screen (mode 13h, 64 greys, the key legend left of the picture)
// and the four-picture page screen (mode 12h, white page area).
#include "display/frames.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "display/palettes.h"
#include "platform/picture_geometry.h"

namespace quavel {

namespace {

struct ColumnText {
  int row;
  std::string_view text;
};

// The fax picture screen's command column, printed in this order, each at
// column 1 and ended with a line break.
constexpr std::array<ColumnText, 7> kCommandColumn{{
    {23, "** COMMAND **"},
    {1, "   QUAVEL"},
    {2, "DISPLAY MENU"},
    {7, "<S>ave Image"},
    {9, "<T>ransmit"},
    {11, "<P>rint"},
    {13, "<Q>uit"},
}};

// The legend of the SSTV command loop: save, transmit, quit, levels, repair,
// one blank line between them.
constexpr std::array<std::string_view, 9> kSstvLegend{"<S>", "", "<T>", "", "<Q>", "", "<C>", "", "<R>"};

}  // namespace

void DrawFaxDisplayFrame(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Vga12h);
  d.ClearScreen();
  SetFaxGreyPalette(d);
  d.ClearScreen();
  d.DrawBox(kFaxFirstColumn, 0, kScreenWidthDots - 1, kScreenHeightDots - 1, 7);
  d.FillBox(0, 0, 126, 479, 0);
  for (const ColumnText& t : kCommandColumn) {
    d.MoveCursor(t.row, 1);
    d.Print(t.text);
    d.LineBreak();
  }
}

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
