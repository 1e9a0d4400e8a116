// The SSTV side of the shell: the family entry, the SSTV menu with its eight
// reception choices, Recall, the picture screen's command loop and the
// transmit options. The picture lives in the mode-13h display memory (bank
// A000h) and is lost at every mode change, so the working copy "temp.stv"
// carries it across: written when the picture screen is left ("Q", "S", "T"),
// read back by Recall and after the transmit options.
#include "shell/sstv_menu.h"

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "display/frames.h"
#include "display/labels.h"
#include "display/working_copy.h"
#include "engine/engine_mode.h"
#include "engine/mode_table.h"
#include "interface/registers.h"
#include "platform/file_error.h"
#include "store/formats/grey_maps.h"
#include "store/formats/memory_image.h"
#include "store/sstv_files.h"

namespace quavel {

namespace {

constexpr const char* kSaveElsewhereHint = "S saves the picture under another name";

// The menu lines 1..13, each 56 characters from column 12.
constexpr std::array<std::string_view, 13> kMenuLines = {
    "    RECEIVE FUNCTIONS               OTHER FUNCTIONS     ",
    "Robot B&W                         <R>ecall Last Image   ",
    "  <1> 8/8.5 Second                <L>oad Image From Disk",
    "  <2> 36 Second <S>                                     ",
    "Robot Color                       <G>rayscale Display   ",
    "  <3> 36 Second                                         ",
    "  <4> 72 Second                   <P>rint Images        ",
    "Scottie Color                                           ",
    "  <5> Mode 1                      <C>alibration Tone    ",
    "  <6> Mode 2                      <T>une Display        ",
    "Amiga AVT                                               ",
    "  <7> 94 Second                   <F>ax Menu            ",
    "Key desired option...             <Q>uit SSTV           ",
};

constexpr bool AllMenuLinesAre56() {
  for (std::string_view line : kMenuLines) {
    if (line.size() != 56) return false;
  }
  return true;
}
static_assert(AllMenuLinesAre56());

// The SSTV action of `kind` under `key`: a reception choice of the menu or a
// transmit option, from the mode rows (engine/mode_table.h).
const ModeAction* FindSstvAction(EngineActionKind kind, char32_t key) {
  for (const ModeRow& row : kModes) {
    if (row.family == ModeFamily::Fax) continue;
    for (const ModeAction& action : row.actions)
      if (IsAction(action) && action.kind == kind && action.menuKey != 0 &&
          static_cast<char32_t>(action.menuKey) == key)
        return &action;
  }
  return nullptr;
}

// Reception choices: draws the picture screen with the mode tag at rows 13, 14.
Screen Receive(Program& p) {
  if (p.shell.portBase == 0) return Screen::SstvMenu;
  DrawSstvDisplayFrame(p);
  EmptyLines(p, 3);
  if (const auto found = FindEngineMode(p.shell.engineMode)) {
    PrintLine(p, found->action->tagLine1);
    PrintLine(p, found->action->tagLine2);
  }
  return Screen::CallEngine;
}

}  // namespace

// Builds the SSTV grey table, then shows the SSTV menu.
Screen SstvFamilyEntry(Program& p) {
  BuildSstvGreyMap(p.pc.banks);
  return Screen::SstvMenu;
}

// Draws the SSTV menu with its clock and acts on one listed key.
Screen SstvMenu(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Text80x25);
  d.ClearScreen();
  p.shell.family = kSstvFamily;
  p.errorFallback = Screen::SstvMenu;

  EmptyLines(p, 1);
  PrintCentred(p, "<SSTV OPTIONS>");
  EmptyLines(p, 2);
  PrintCentred(p, kMenuLines[0]);
  EmptyLines(p, 1);
  for (std::size_t i = 1; i <= 11; ++i) PrintCentred(p, kMenuLines[i]);
  EmptyLines(p, 1);
  PrintCentred(p, kMenuLines[12]);

  d.MoveCursor(23, 1);
  PrintLine(p, "Time: ");
  const std::string clock = ClockText(p);
  d.MoveCursor(23, 8);
  PrintLine(p, clock);
  p.shell.lastShownTime = clock;

  for (;;) {
    const char32_t key = WaitMenuKey(p);
    if (const ModeAction* choice = FindSstvAction(EngineActionKind::Reception, key)) {
      p.shell.engineMode = ModeByte(choice->engineMode);
      return Receive(p);
    }
    switch (key) {
      case U'F': return Screen::FaxFamilyEntry;
      case U'L': return Screen::SstvLoad;
      case U'G': return Screen::GrayscaleDisplay;
      case U'R': return Screen::SstvRecall;
      case U'P': return Screen::BatchPrintPage;
      case U'Q': d.ClearScreen(); return Screen::MainMenu;
      case U'T': return Screen::TuneDisplay;
      case U'C': return Screen::CalibrationToneScreen;
      default: break;
    }
  }
}

// Shows the working copy on the picture screen; without a readable one says
// so and returns to the menu.
Screen SstvRecall(Program& p) {
  DrawSstvDisplayFrame(p);
  try {
    RestoreWorkingCopy(p);
  } catch (const FileError&) {
    p.pc.display.SetMode(DisplayMode::Text80x25);
    p.pc.display.ClearScreen();
    PrintLine(p, "No working copy (temp.stv)");
    ReadKeyDirect(p);
    return Screen::SstvMenu;
  }
  return Screen::SstvCommandLoop;
}

// Reads the picture screen's commands.
Screen SstvCommandLoop(Program& p) {
  Display& d = p.pc.display;
  for (;;) {
    switch (ReadKeyDirect(p)) {
      case U'Q':
        // Leaving without a working copy would lose the picture: stay.
        if (!SaveWorkingCopy(p, kSaveElsewhereHint)) break;
        d.ClearScreen();
        d.SetMode(DisplayMode::Vga12h);
        d.ClearScreen();
        return Screen::SstvMenu;
      case U'S':
        // The save takes the picture from memory when the copy failed.
        SaveWorkingCopy(p);
        d.ClearScreen();
        return Screen::SstvSave;
      case U'T': return Screen::TransmitOptions;
      case U'C': return Screen::AdjustLevels;
      case U'R': return Screen::RepairPicture;
      default: break;
    }
  }
}

// The transmit path: choose 8 s or 36 s, reload the picture, stamp the
// station label and send it.
Screen TransmitOptions(Program& p) {
  Display& d = p.pc.display;
  const bool saved = SaveWorkingCopy(p);
  d.ClearScreen();
  d.SetMode(DisplayMode::Vga12h);
  d.SetMode(DisplayMode::Text80x25);
  if (p.shell.portBase == 0) {
    if (saved) return Screen::SstvMenu;
    // Only memory holds the picture: back to it rather than to the menu.
    DrawSstvDisplayFrame(p);
    RestoreWorkingCopy(p);
    return Screen::SstvCommandLoop;
  }

  PrintCentred(p, "<TRANSMIT OPTIONS>");
  EmptyLines(p, 2);
  PrintCentred(p, "<1>  8 Second B&W");
  EmptyLines(p, 1);
  PrintCentred(p, "<2> 36 Second B&W");
  EmptyLines(p, 1);
  PrintCentred(p, "<Q>uit Transmit  ");
  EmptyLines(p, 2);
  PrintCentred(p, "Key desired option...");

  char32_t key = 0;
  const ModeAction* option = nullptr;
  do {
    key = WaitMenuKey(p);
    option = FindSstvAction(EngineActionKind::Transmission, key);
  } while (!option && key != U'Q');
  if (option) p.shell.engineMode = ModeByte(option->engineMode);

  DrawSstvDisplayFrame(p);
  RestoreWorkingCopy(p);
  if (key == U'Q') return Screen::SstvCommandLoop;
  StampSstvLabel(p);
  PrepareToneGenerator(p.pc.ports, p.shell.portBase);
  return Screen::CallEngine;
}

}  // namespace quavel
