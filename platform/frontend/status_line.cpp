// The window's status line; see status_line.h.
#include "platform/frontend/status_line.h"

#include <algorithm>

#include "engine/mode_table.h"
#include "platform/device/tape.h"

namespace quavel {

namespace {

constexpr const char* kSeparator = " - ";

// What runs, as the title says it: "receiving Scottie 1", "sending fax 37 %",
// from the engine mode's row (engine/mode_table.h).
std::string Activity(const StatusFacts& facts) {
  const auto found = FindEngineMode(*facts.engineMode);
  if (!found) return "";
  std::string what = found->row ? std::string(TitleName(*found->row)) : std::string();
  what += found->action->titleNote;
  switch (found->action->kind) {
    case EngineActionKind::Reception:
      if (!facts.inputEnded) return "receiving " + what;
      if (facts.recordingLength)
        return "recording ended at " + MinutesSeconds(*facts.recordingLength) + kSeparator + "press q";
      return std::string("received audio ended") + kSeparator + "press q";
    case EngineActionKind::Transmission: {
      const double share =
          static_cast<double>(facts.actionElapsed.Nanoseconds()) / static_cast<double>(found->row->transmissionNs);
      const int percent = std::clamp(static_cast<int>(share * 100), 0, 99);
      return "sending " + what + " " + std::to_string(percent) + " %";
    }
    case EngineActionKind::Redraw: return "drawing the " + what + " picture";
  }
  return "";
}

}  // namespace

std::string WindowTitle(const StatusFacts& facts) {
  std::string title = "QUAVEL";
  if (!facts.label.empty() && facts.label != "QUAVEL") title += kSeparator + facts.label;
  std::string what;
  if (facts.note) what = *facts.note;
  else if (facts.engineMode) what = Activity(facts);
  else if (facts.lastEvent) what = *facts.lastEvent;
  else if (facts.problem) what = *facts.problem;
  if (!what.empty()) title += kSeparator + what;
  return title;
}

}  // namespace quavel
