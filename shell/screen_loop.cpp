// The loop that runs the screens, and the file-error recovery.
#include "console/console.h"
#include "display/grayscale.h"
#include "display/labels.h"
#include "display/levels.h"
#include "display/repair.h"
#include "interface/calibration.h"
#include "interface/probe.h"
#include "interface/tune_display.h"
#include "platform/file_error.h"
#include "print/batch_page.h"
#include "print/fax_print.h"
#include "shell/call_engine.h"
#include "shell/fax_menu.h"
#include "shell/main_menu.h"
#include "shell/sstv_menu.h"
#include "store/conversions.h"
#include "store/fax_files.h"
#include "store/sstv_files.h"

namespace quavel {

Screen RunScreen(Program& p, Screen screen) {
  switch (screen) {
    case Screen::Exit: return Screen::Exit;
    case Screen::ProbeInterface: return ProbeInterface(p);
    case Screen::InterfaceErrorScreen: return InterfaceErrorScreen(p);
    case Screen::MainMenu: return MainMenu(p);
    case Screen::FaxFamilyEntry: return FaxFamilyEntry(p);
    case Screen::FaxMenu: return FaxMenu(p);
    case Screen::FaxCommandLoop: return FaxCommandLoop(p);
    case Screen::SstvFamilyEntry: return SstvFamilyEntry(p);
    case Screen::SstvMenu: return SstvMenu(p);
    case Screen::SstvCommandLoop: return SstvCommandLoop(p);
    case Screen::SstvRecall: return SstvRecall(p);
    case Screen::TransmitOptions: return TransmitOptions(p);
    case Screen::CallEngine: return CallEngine(p);
    case Screen::FaxLoad: return FaxLoad(p);
    case Screen::FaxSave: return FaxSave(p);
    case Screen::SstvLoad: return SstvLoad(p);
    case Screen::SstvSave: return SstvSave(p);
    case Screen::AddFaxLabel: return AddFaxLabel(p);
    case Screen::CalibrationToneScreen: return CalibrationToneScreen(p);
    case Screen::TuneDisplay: return TuneDisplay(p);
    case Screen::GrayscaleDisplay: return GrayscaleDisplay(p);
    case Screen::AdjustLevels: return AdjustLevels(p);
    case Screen::RepairPicture: return RepairPicture(p);
    case Screen::FaxPrint: return FaxPrint(p);
    case Screen::BatchPrintPage: return BatchPrintPage(p);
    case Screen::ConversionMenu: return ConversionMenu(p);
    case Screen::Convert307kToFax: return Convert307kToFax(p);
    case Screen::ConvertFaxToSstv: return ConvertFaxToSstv(p);
    case Screen::Convert64kToSstv: return Convert64kToSstv(p);
  }
  return Screen::Exit;
}

namespace {

// A file error shows one line naming what failed on a text screen, waits for
// a key and continues at the recovery point's menu, entered through its family
// entry so that the grey table matches the menu. With no recovery armed it
// continues where the operation was chosen.
Screen RecoverFromFileError(Program& p, const FileError& error) {
  p.pc.display.SetMode(DisplayMode::Text80x25);
  p.pc.display.ClearScreen();
  PrintLine(p, error.what());
  ReadKeyDirect(p);
  if (p.recoveryPoint == Screen::FaxMenu) return Screen::FaxFamilyEntry;
  if (p.recoveryPoint == Screen::SstvMenu) return Screen::SstvFamilyEntry;
  return p.errorFallback;
}

}  // namespace

void RunScreens(Program& p, Screen first) {
  Screen next = first;
  while (next != Screen::Exit) {
    try {
      next = RunScreen(p, next);
    } catch (const FileError& error) {
      next = RecoverFromFileError(p, error);
    }
  }
}

}  // namespace quavel
