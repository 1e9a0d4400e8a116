// The SSTV picture load and save screens: name".stv" files, each a memory
// image of the SSTV frame (bank A000h). The load arms the file-error
// recovery point with the SSTV menu; the save takes its picture from the
// working copy "temp.stv" that the command loop wrote just before (or from
// memory, when that could not be written).
#include "store/sstv_files.h"

#include <string>

#include "console/console.h"
#include "display/frames.h"
#include "display/working_copy.h"
#include "store/ask_line.h"
#include "store/formats/memory_image.h"
#include "store/list_files.h"

namespace quavel {

namespace {

constexpr const char* kSstvPattern = "????????.stv";

}  // namespace

// Lists the ".stv" files, asks for one and shows it on the picture screen.
Screen SstvLoad(Program& p) {
  p.recoveryPoint = Screen::SstvMenu;
  p.pc.display.ClearScreen();
  PrintCentred(p, "<SSTV IMAGE LOAD>");
  EmptyLines(p, 2);
  p.shell.lastFileName = kSstvPattern;
  ListFiles(p, kSstvPattern);
  EmptyLines(p, 2);
  const std::string answer = AskLine(p, "Image to load (no extension) or <Q> to Quit");
  if (IsQuitAnswer(answer)) return Screen::SstvMenu;
  p.shell.lastFileName = answer + ".stv";
  DrawSstvDisplayFrame(p);
  LoadBankFile(p.pc.banks, p.shell.lastFileName, kFrameBank);
  return Screen::SstvCommandLoop;
}

// Asks for a name and stores the working copy's picture under it. Every
// answer, "q" included, is a name.
Screen SstvSave(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Vga12h);
  d.ClearScreen();
  d.SetMode(DisplayMode::Text80x25);
  PrintCentred(p, "<IMAGE SAVE>");
  EmptyLines(p, 2);
  const std::string answer = AskLine(p, "Image filename (8 char. max., no extension)");
  d.ClearScreen();
  DrawSstvDisplayFrame(p);
  RestoreWorkingCopy(p);
  p.shell.lastFileName = answer + ".stv";
  SaveBankFile(p.pc.banks, p.shell.lastFileName, kFrameBank);
  p.pc.host.Saved(p.shell.lastFileName);
  d.ClearScreen();
  d.SetMode(DisplayMode::Vga12h);
  return Screen::SstvMenu;
}

}  // namespace quavel
