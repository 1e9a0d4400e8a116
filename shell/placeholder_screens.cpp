// Screens that are not built yet: each says so and returns to the menu of the
// current family. Remove a screen from here when it is built.
#include "shell/console.h"
#include "shell/screen_functions.h"

namespace quavel {

namespace {

Screen NotYetBuilt(Program& p, const char* what) {
  p.pc.display.SetMode(DisplayMode::Text80x25);
  p.pc.display.ClearScreen();
  PrintLine(p, std::string(what) + " is not available in this version.");
  PrintLine(p, "Press a key.");
  ReadKeyDirect(p);
  if (p.shell.family == "FAX") return Screen::FaxMenu;
  if (p.shell.family == "SSTV") return Screen::SstvMenu;
  return Screen::MainMenu;
}

}  // namespace

Screen ConversionMenu(Program& p) { p.shell.family.clear(); return NotYetBuilt(p, "File conversion"); }
Screen Convert307kToFax(Program& p) { return NotYetBuilt(p, "File conversion"); }
Screen ConvertFaxToSstv(Program& p) { return NotYetBuilt(p, "File conversion"); }
Screen Convert64kToSstv(Program& p) { return NotYetBuilt(p, "File conversion"); }
Screen FaxPrint(Program& p) { return NotYetBuilt(p, "Printing"); }
Screen BatchPrintPage(Program& p) { return NotYetBuilt(p, "Printing"); }

}  // namespace quavel
