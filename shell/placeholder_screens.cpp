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

Screen SstvFamilyEntry(Program& p) { p.shell.family.clear(); return NotYetBuilt(p, "SSTV"); }
Screen SstvMenu(Program& p) { return NotYetBuilt(p, "SSTV"); }
Screen SstvCommandLoop(Program& p) { return NotYetBuilt(p, "SSTV"); }
Screen SstvRecall(Program& p) { return NotYetBuilt(p, "SSTV recall"); }
Screen TransmitOptions(Program& p) { return NotYetBuilt(p, "SSTV transmit"); }
Screen SstvLoad(Program& p) { return NotYetBuilt(p, "SSTV load"); }
Screen SstvSave(Program& p) { return NotYetBuilt(p, "SSTV save"); }
Screen ConversionMenu(Program& p) { p.shell.family.clear(); return NotYetBuilt(p, "File conversion"); }
Screen Convert307kToFax(Program& p) { return NotYetBuilt(p, "File conversion"); }
Screen ConvertFaxToSstv(Program& p) { return NotYetBuilt(p, "File conversion"); }
Screen Convert64kToSstv(Program& p) { return NotYetBuilt(p, "File conversion"); }
Screen AddFaxLabel(Program& p) { return NotYetBuilt(p, "Fax label"); }
Screen GrayscaleDisplay(Program& p) { return NotYetBuilt(p, "Grayscale display"); }
Screen AdjustLevels(Program& p) { return NotYetBuilt(p, "Level adjustment"); }
Screen RepairPicture(Program& p) { return NotYetBuilt(p, "Picture repair"); }
Screen FaxPrint(Program& p) { return NotYetBuilt(p, "Printing"); }
Screen BatchPrintPage(Program& p) { return NotYetBuilt(p, "Printing"); }
Screen CalibrationToneScreen(Program& p) { return NotYetBuilt(p, "Calibration tone"); }
Screen TuneDisplay(Program& p) { return NotYetBuilt(p, "Tune display"); }

}  // namespace quavel
