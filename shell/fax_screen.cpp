// The fax picture screen: mode 12h with the 16 fax greys, the picture outline
// at columns 128..639 and the command column on the left.
#include "shell/fax_screen.h"

#include <array>
#include <string_view>

#include "display/palettes.h"

namespace quavel {

namespace {

struct ColumnText {
  int row;
  std::string_view text;
};

// Printed in this order, each at column 1 and ended with a line break.
constexpr std::array<ColumnText, 7> kCommandColumn{{
    {23, "** COMMAND **"},
    {1, "   QUAVEL"},
    {2, "DISPLAY MENU"},
    {7, "<S>ave Image"},
    {9, "<T>ransmit"},
    {11, "<P>rint"},
    {13, "<Q>uit"},
}};

}  // namespace

void DrawFaxDisplayFrame(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Vga12h);
  d.ClearScreen();
  SetFaxGreyPalette(d);
  d.ClearScreen();
  d.DrawBox(128, 0, 639, 479, 7);
  d.FillBox(0, 0, 126, 479, 0);
  for (const ColumnText& t : kCommandColumn) {
    d.MoveCursor(t.row, 1);
    d.Print(t.text);
    d.LineBreak();
  }
}

}  // namespace quavel
