// The window's status line; see status_line.h.
#include "platform/frontend/status_line.h"

#include <algorithm>
#include <cmath>

#include "engine/mode_table.h"
#include "platform/device/tape.h"

namespace quavel {

namespace {

// Builds the window's title from one set of facts: the program's name, the label, then at most one
// message. WindowTitle picks that message by priority; for a running engine action, Activity finds
// the mode's row in the table and words it by what the mode does. Nothing is kept between calls,
// so equal facts give equal titles.
constexpr const char* kSeparator = " - ";

// A share of a length as the title counts it: never 100 % before the end.
std::string Percent(DeviceTime part, std::int64_t wholeNs) {
  const double share = static_cast<double>(part.Nanoseconds()) / static_cast<double>(wholeNs);
  return std::to_string(std::clamp(static_cast<int>(share * 100), 0, 99)) + " %";
}

// A reception still listening: "waiting for Scottie 1" until the picture's
// first line sync, then "receiving Scottie 1 - 37 %" by the mode's lines. A
// mode whose lines carry no sync shows nothing of its start: "listening for".
std::string Listening(const StatusFacts& facts, const ModeRow* row, const std::string& what) {
  if (!row) return "receiving " + what;
  if (row->syncNs == 0) return "listening for " + what;
  if (!facts.sinceFirstSync) return "waiting for " + what;
  return "receiving " + what + kSeparator +
         Percent(*facts.sinceFirstSync, static_cast<std::int64_t>(row->lines) * row->lineNs);
}

// The tuning offset taken out, as the title says it: " - tuned +48 Hz";
// nothing when none is (or it rounds to 0).
std::string Tuned(double hz) {
  const long whole = std::lround(hz);
  if (whole == 0) return "";
  return std::string(kSeparator) + "tuned " + (whole > 0 ? "+" : "") + std::to_string(whole) + " Hz";
}

// What runs, as the title says it: "receiving Scottie 1 - 37 %", "sending
// fax 37 %", from the engine mode's row (engine/mode_table.h).
std::string Activity(const StatusFacts& facts) {
  const auto found = FindEngineMode(*facts.engineMode);
  if (!found) return "";
  std::string what = found->row ? std::string(TitleName(*found->row)) : std::string();
  what += found->action->titleNote;
  switch (found->action->kind) {
    case EngineActionKind::Reception:
      if (!facts.inputEnded) return Listening(facts, found->row, what) + Tuned(facts.tunedHz);
      if (facts.recordingLength)
        return "recording ended at " + MinutesSeconds(*facts.recordingLength) + kSeparator + "press q";
      return std::string("received audio ended") + kSeparator + "press q";
    case EngineActionKind::Transmission:
      return "sending " + what + " " + Percent(facts.actionElapsed, found->row->transmissionNs);
    case EngineActionKind::Redraw: return "drawing the " + what + " picture";
  }
  return "";
}

// A picture received and not yet saved: "received Scottie 1 - S saves it".
std::string Received(std::uint8_t engineMode) {
  const auto found = FindEngineMode(engineMode);
  if (!found || !found->row) return "";
  return "received " + std::string(TitleName(*found->row)) + kSeparator + "S saves it";
}

}  // namespace

std::string WindowTitle(const StatusFacts& facts) {
  std::string title = "QUAVEL";
  if (!facts.label.empty() && facts.label != "QUAVEL") title += kSeparator + facts.label;
  std::string what;
  // The keying's word stands beside what runs ("sending fax 37 % - the rig
  // did not answer"), and alone when nothing runs.
  if (facts.engineMode) {
    what = Activity(facts);
    if (facts.note) what = what.empty() ? *facts.note : what + kSeparator + *facts.note;
  } else if (facts.note) what = *facts.note;
  else if (facts.lastEvent) what = *facts.lastEvent;
  else if (facts.receivedMode) what = Received(*facts.receivedMode);
  else if (facts.problem) what = *facts.problem;
  if (!what.empty()) title += kSeparator + what;
  return title;
}

}  // namespace quavel
