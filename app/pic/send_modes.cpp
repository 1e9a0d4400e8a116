/*
 * Joins the engine's mode rows to the colour modes by VIS code, and looks a mode up by a loosely
 * spelled word. The lookup and the printed table both go through SendableModes, which builds its
 * list afresh on each call, so a mode that is listed can also be found.
 */
#include "app/pic/send_modes.h"

#include <cmath>
#include <cstdio>

#include "app/pic/send_progress.h"
#include "colour/grey_modes.h"
#include "colour/transmission.h"
#include "engine/mode_table.h"

namespace quavel::pic {
namespace {

// Both sides of a comparison are folded, so "PD-120" and "pd 120" meet as "pd120". Only ASCII
// capitals are lowered, whatever the locale.
std::string Folded(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (c == ' ' || c == '-' || c == '/' || c == '_') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

}  // namespace

std::vector<SendableMode> SendableModes() {
  std::vector<SendableMode> modes;
  for (const ModeRow& row : kModes) {
    if (row.visCode == kNoVisCode) continue;
    if (const colour::ColourMode* mode = colour::SendableModeOfVis(row.visCode))
      modes.push_back({row.name, row.shortName, mode});
  }
  return modes;
}

std::optional<SendableMode> FindSendableMode(std::string_view word) {
  const std::string folded = Folded(word);
  // A word of separators alone, such as "-/", folds to nothing and names no mode.
  if (folded.empty()) return std::nullopt;
  for (const SendableMode& mode : SendableModes())
    if (Folded(mode.shortName) == folded || Folded(mode.name) == folded) return mode;
  return std::nullopt;
}

double SendSeconds(const colour::ColourMode& mode) {
  return colour::kVisHeaderMs / 1000 + colour::PictureSeconds(mode);
}

std::string SendableModeList() {
  std::string text = "mode        name              VIS  size      time\n";
  for (const SendableMode& mode : SendableModes()) {
    const double seconds = SendSeconds(*mode.mode);
    char line[96];
    // The names are string views, so their lengths are passed as precisions instead of counting on
    // a closing zero.
    std::snprintf(line, sizeof line, "%-11.*s %-17.*s %3d  %-8s  %s\n", static_cast<int>(mode.shortName.size()),
                  mode.shortName.data(), static_cast<int>(mode.name.size()), mode.name.data(), mode.mode->visCode,
                  (std::to_string(mode.mode->width) + "x" + std::to_string(mode.mode->height)).c_str(),
                  MinutesTenths(seconds).c_str());
    text += line;
  }
  return text;
}

}  // namespace quavel::pic
