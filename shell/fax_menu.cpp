// The fax family: its entry (builds the fax grey map), the fax menu and the
// command loop of the fax picture screen.
#include "shell/fax_menu.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "display/frames.h"
#include "engine/engine_mode.h"
#include "interface/registers.h"
#include "store/formats/grey_maps.h"

namespace quavel {

namespace {

// Eight lines, each centred; all start in column 16.
constexpr std::array<std::string_view, 8> kFaxMenuLines{
    "RECEIVE FUNCTIONS          OTHER FUNCTIONS       ", "<1> Live Autostart         <R>ecall Last Image   ",
    "<2> Recorded Autostart     <L>oad Image From Disk", "<3> Live Manual            <A>dd Label to Image ",
    "<4> Recorded Manual        <G>rayscale Display  ",  "<S>STV Options             <T>une Display       ",
    "                           <C>alibration Tone   ",  "Key desired option...      <Q>uit fax           ",
};

// Sets the engine mode and the picture screen, then hands over to CallEngine.
Screen StartFaxAction(Program& p, EngineMode mode) {
  p.shell.engineMode = ModeByte(mode);
  DrawFaxDisplayFrame(p);
  return Screen::CallEngine;
}

void DrawFaxMenu(Program& p) {
  Display& d = p.pc.display;
  d.SetMode(DisplayMode::Text80x25);
  p.shell.family = kFaxFamily;
  d.ClearScreen();
  EmptyLines(p, 1);
  PrintCentred(p, "<480 LINE FAX OPTIONS>");
  EmptyLines(p, 2);
  for (std::size_t i = 0; i < kFaxMenuLines.size(); ++i) {
    PrintCentred(p, kFaxMenuLines[i]);
    if (i + 1 < kFaxMenuLines.size()) EmptyLines(p, 1);
  }
  d.MoveCursor(23, 1);
  d.Print("Time: ");
  const std::string clock = ClockText(p);
  d.MoveCursor(23, 8);
  d.Print(clock);
  d.LineBreak();
  p.shell.lastShownTime = clock;
}

}  // namespace

Screen FaxFamilyEntry(Program& p) {
  BuildFaxGreyMap(p.pc.banks);
  return Screen::FaxMenu;
}

Screen FaxMenu(Program& p) {
  p.errorFallback = Screen::FaxMenu;
  DrawFaxMenu(p);
  for (;;) {
    switch (WaitMenuKey(p)) {
      case U'1': return StartFaxAction(p, EngineMode::FaxReceiveLive);
      case U'2': return StartFaxAction(p, EngineMode::FaxReceiveRecorded);
      case U'3': return StartFaxAction(p, EngineMode::FaxManualLive);
      case U'4': return StartFaxAction(p, EngineMode::FaxManualRecorded);
      case U'R': return StartFaxAction(p, EngineMode::FaxRedraw);
      case U'L': return Screen::FaxLoad;
      case U'A': return Screen::AddFaxLabel;
      case U'G': return Screen::GrayscaleDisplay;
      case U'S': return Screen::SstvFamilyEntry;
      case U'Q': p.pc.display.ClearScreen(); return Screen::MainMenu;
      case U'T': return Screen::TuneDisplay;
      case U'C': return Screen::CalibrationToneScreen;
      default: break;  // unlisted keys are ignored
    }
  }
}

Screen FaxCommandLoop(Program& p) {
  for (;;) {
    switch (ReadKeyDirect(p)) {
      case U'S': return Screen::FaxSave;
      case U'T':
        p.shell.engineMode = ModeByte(EngineMode::FaxTransmit);
        // Without an interface there is no port to prepare.
        if (p.shell.portBase != 0) PrepareToneGenerator(p.pc.ports, p.shell.portBase);
        return Screen::CallEngine;
      case U'P': return Screen::FaxPrint;
      case U'Q': return Screen::FaxMenu;
      default: break;
    }
  }
}

}  // namespace quavel
