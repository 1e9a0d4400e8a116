// The program is a flat set of screens that hand control on by name: each
// screen function runs its screen and returns the name of the next one, and
// one loop (RunScreens, shell/screen_loop.h) runs them, so there is no growing
// call stack.
#pragma once

#include <cstdint>

namespace quavel {

enum class Screen : std::uint8_t {
  Exit,  // end the program (status 0)
  ProbeInterface,
  InterfaceErrorScreen,
  MainMenu,
  FaxFamilyEntry,
  FaxMenu,
  FaxCommandLoop,
  SstvFamilyEntry,
  SstvMenu,
  SstvCommandLoop,
  SstvRecall,
  TransmitOptions,
  CallEngine,
  FaxLoad,
  FaxSave,
  SstvLoad,
  SstvSave,
  AddFaxLabel,
  CalibrationToneScreen,
  TuneDisplay,
  GrayscaleDisplay,
  AdjustLevels,
  RepairPicture,
  FaxPrint,
  BatchPrintPage,
  ConversionMenu,
  Convert307kToFax,
  ConvertFaxToSstv,
  Convert64kToSstv,
};

}  // namespace quavel
