// The screens of the program, each a function that runs its screen and returns
// the name of the next. They are defined in the folder of their subsystem.
#pragma once

#include "console/program.h"

namespace quavel {

// Interface access (interface/)
Screen ProbeInterface(Program& p);
Screen InterfaceErrorScreen(Program& p);
Screen CalibrationToneScreen(Program& p);
Screen TuneDisplay(Program& p);

// Operator shell (shell/)
Screen MainMenu(Program& p);
Screen FaxFamilyEntry(Program& p);
Screen FaxMenu(Program& p);
Screen FaxCommandLoop(Program& p);
Screen SstvFamilyEntry(Program& p);
Screen SstvMenu(Program& p);
Screen SstvCommandLoop(Program& p);
Screen SstvRecall(Program& p);
Screen TransmitOptions(Program& p);
Screen CallEngine(Program& p);

// Image store (store/)
Screen FaxLoad(Program& p);
Screen FaxSave(Program& p);
Screen SstvLoad(Program& p);
Screen SstvSave(Program& p);
Screen ConversionMenu(Program& p);
Screen Convert307kToFax(Program& p);
Screen ConvertFaxToSstv(Program& p);
Screen Convert64kToSstv(Program& p);

// Display and image processing (display/)
Screen AddFaxLabel(Program& p);
Screen GrayscaleDisplay(Program& p);
Screen AdjustLevels(Program& p);
Screen RepairPicture(Program& p);

// Printing (print/)
Screen FaxPrint(Program& p);
Screen BatchPrintPage(Program& p);

}  // namespace quavel
