// The headless station; see headless_station.h.
#include "app/common/headless_station.h"

#include "engine/mode_table.h"
#include "engine/param_block.h"
#include "store/formats/grey_maps.h"

namespace quavel {

// Runs engine actions with nobody at the keyboard. Run tells the keyboard which action starts,
// writes the parameter block, then enters the engine, which holds the StationKeyboard through its
// Platform; that keyboard offers "q" while one of its quit rules holds. The Prepare functions
// build a grey map in the same banks and set the display mode.
bool StationKeyboard::KeyWaiting() {
  if (rule_.stop != nullptr && rule_.stop->load()) return true;
  if (rule_.atInputEnd && reception_ && device_.InputEnded()) return true;
  return rule_.after && device_.Now() > *rule_.after;
}

Key StationKeyboard::TakeKey() {
  // With no rule holding, the caller gets an empty Key and quitGiven_ is left alone.
  if (!KeyWaiting()) return Key{};
  quitGiven_ = true;
  return Key{U'q'};
}

void StationKeyboard::ActionBegins(std::uint8_t engineMode) {
  reception_ = ActionKindOf(engineMode) == EngineActionKind::Reception;
}

HeadlessStation::HeadlessStation(std::unique_ptr<ConverterSource> input, std::unique_ptr<ToneSink> output,
                                 QuitRule quit, PortAddress base)
    : portBase(base), device(std::move(input), std::move(output)), keyboard(device, quit) {
  ports.Attach(portBase, device);
}

void HeadlessStation::Run(std::uint8_t engineMode) {
  // Must precede RunEngine: the input-end rule would otherwise judge this action by the kind of
  // the previous one.
  keyboard.ActionBegins(engineMode);
  WriteParamBlock(banks, engineMode, portBase);
  RunEngine(engine);
}

void PrepareFaxScreen(HeadlessStation& station) {
  BuildFaxGreyMap(station.banks);
  station.display.SetMode(DisplayMode::Vga12h);
}

void PrepareSstvScreen(HeadlessStation& station) {
  BuildSstvGreyMap(station.banks);
  station.display.SetMode(DisplayMode::Vga13h);
}

}  // namespace quavel
