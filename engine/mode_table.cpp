// The engine's dispatch over the mode rows' actions, and the checks that
// keep the rows one a mode.
#include "engine/mode_table.h"

namespace quavel {

namespace {

// The one action that belongs to no picture mode.
constexpr ModeAction kSampleReport{
    .engineMode = EngineMode::ReportSample, .routine = ReportSample, .titleNote = "one sample"};

constexpr bool EngineModesUnique() {
  std::array<int, 256> uses{};
  ++uses[ModeByte(kSampleReport.engineMode)];
  for (const ModeRow& row : kModes)
    for (const ModeAction& action : row.actions)
      if (IsAction(action) && ++uses[ModeByte(action.engineMode)] > 1) return false;
  return true;
}
static_assert(EngineModesUnique(), "an engine mode names one action");

constexpr bool NamesAndCodesUnique() {
  for (std::size_t i = 0; i < kModes.size(); ++i)
    for (std::size_t j = i + 1; j < kModes.size(); ++j) {
      const ModeRow &a = kModes[i], &b = kModes[j];
      if (a.name == b.name || a.shortName == b.shortName) return false;
      if (a.visCode != kNoVisCode && a.visCode == b.visCode) return false;
    }
  return true;
}
static_assert(NamesAndCodesUnique(), "a name, a short name, a header code names one mode");

// A mode received or sent has its timing; a mode sent, its length.
constexpr bool TimedWhereActedOn() {
  for (const ModeRow& row : kModes)
    for (const ModeAction& action : row.actions) {
      if (!IsAction(action)) continue;
      if (row.lines == 0 || row.lineNs <= 0) return false;
      if (action.kind == EngineActionKind::Transmission && row.transmissionNs <= 0) return false;
    }
  return true;
}
static_assert(TimedWhereActedOn(), "a mode received or sent carries its timing");

}  // namespace

std::optional<DispatchedAction> FindEngineMode(std::uint8_t engineMode) {
  if (engineMode == ModeByte(kSampleReport.engineMode)) return DispatchedAction{nullptr, &kSampleReport};
  for (const ModeRow& row : kModes)
    for (const ModeAction& action : row.actions)
      if (IsAction(action) && ModeByte(action.engineMode) == engineMode) return DispatchedAction{&row, &action};
  return std::nullopt;
}

EngineActionKind ActionKindOf(std::uint8_t engineMode) {
  const auto found = FindEngineMode(engineMode);
  return found ? found->action->kind : EngineActionKind::Reception;
}

}  // namespace quavel
