// The main menu: the program's top level, drawn afresh each time it is
// entered; one key chooses the fax family, the SSTV family, the file
// conversions or the end of the program.
#include "shell/main_menu.h"

#include "console/console.h"

namespace quavel {

namespace {

// Draws the menu after a display reset (mode 12h and back to text).
void DrawMainMenu(Program& p) {
  Display& display = p.pc.display;
  display.ClearScreen();
  display.SetMode(DisplayMode::Vga12h);
  display.SetMode(DisplayMode::Text80x25);
  display.ClearScreen();
  EmptyLines(p, 1);
  PrintCentred(p, "*********************************");
  PrintCentred(p, "* QUAVEL CRT FACSIMILE PROGRAM *");
  PrintCentred(p, "*********************************");
  EmptyLines(p, 2);
  PrintCentred(p, "<PROGRAM OPTIONS>");
  EmptyLines(p, 1);
  PrintCentred(p, "<1> 480 line VGA fax     ");
  EmptyLines(p, 1);
  PrintCentred(p, "<2> SSTV options         ");
  EmptyLines(p, 1);
  PrintCentred(p, "<3> Image file conversion");
  EmptyLines(p, 1);
  PrintCentred(p, "<Q>uit QUAVEL program    ");
  EmptyLines(p, 2);
  PrintCentred(p, "Key desired option...");
}

}  // namespace

Screen MainMenu(Program& p) {
  p.errorFallback = Screen::MainMenu;
  DrawMainMenu(p);
  switch (WaitMenuKey(p)) {
    case U'2': return Screen::SstvFamilyEntry;
    case U'3': return Screen::ConversionMenu;
    case U'Q': p.pc.display.ClearScreen(); return Screen::Exit;
    default: return Screen::FaxFamilyEntry;  // "1" and every unlisted key
  }
}

}  // namespace quavel
