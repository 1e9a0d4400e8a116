// The window's status line; see status_line.h.
#include "platform/frontend/status_line.h"

#include <algorithm>
#include <array>

#include "platform/device/tape.h"

namespace quavel {

namespace {

// Builds the window's title from one set of facts: the program's name, the label, then at most one
// message. WindowTitle picks that message by priority; for a running engine action, Activity finds
// the mode's row in the table and words it by what the mode does. Nothing is kept between calls,
// so equal facts give equal titles.
constexpr const char* kSeparator = " - ";

enum class Doing : std::uint8_t { Receiving, Sending, Drawing };

struct ModeRow {
  std::uint8_t engineMode;
  Doing doing;
  const char* name;
  std::int64_t sendNs;  // a transmission's length, measured through the device (0: not one)
};

// Sending rows need a nonzero sendNs because Activity divides by it; the other rows leave it 0 and
// never reach that division.
constexpr std::array kModes{
    ModeRow{1, Doing::Receiving, "fax (live)", 0},
    ModeRow{2, Doing::Receiving, "fax", 0},
    ModeRow{3, Doing::Sending, "fax", 138'891'058'000},
    ModeRow{4, Doing::Drawing, "the fax picture", 0},
    ModeRow{5, Doing::Receiving, "fax (live, started by hand)", 0},
    ModeRow{6, Doing::Receiving, "fax (started by hand)", 0},
    ModeRow{9, Doing::Receiving, "one sample", 0},
    ModeRow{11, Doing::Receiving, "Robot 8 s black-and-white", 0},
    ModeRow{12, Doing::Receiving, "Robot 36 s black-and-white", 0},
    ModeRow{13, Doing::Receiving, "Robot 36 s colour", 0},
    ModeRow{14, Doing::Receiving, "Robot 72 s colour", 0},
    ModeRow{15, Doing::Receiving, "Scottie 1", 0},
    ModeRow{16, Doing::Receiving, "Scottie 2", 0},
    ModeRow{17, Doing::Receiving, "AVT 94 s", 0},
    ModeRow{18, Doing::Receiving, "Robot 36 s black-and-white (clock-timed)", 0},
    ModeRow{20, Doing::Sending, "Robot 8 s black-and-white", 8'548'660'000},
    ModeRow{21, Doing::Sending, "Robot 36 s black-and-white", 36'565'300'000},
};

std::optional<ModeRow> RowOf(std::uint8_t engineMode) {
  for (const ModeRow& row : kModes)
    if (row.engineMode == engineMode) return row;
  return std::nullopt;
}

std::string Activity(const StatusFacts& facts) {
  // The caller must have set engineMode. A mode missing from the table gives an empty text, which
  // WindowTitle leaves out together with its separator.
  const auto row = RowOf(*facts.engineMode);
  if (!row) return "";
  switch (row->doing) {
    case Doing::Receiving:
      if (!facts.inputEnded) return std::string("receiving ") + row->name;
      if (facts.recordingLength)
        return "recording ended at " + MinutesSeconds(*facts.recordingLength) + kSeparator + "press q";
      return std::string("received audio ended") + kSeparator + "press q";
    case Doing::Sending: {
      // Device time over the full length: 51.5 s into the 138.89 s fax gives 0.3708, cut to 37.
      // The clamp holds an overrunning transmission at 99.
      const double share = static_cast<double>(facts.actionElapsed.Nanoseconds()) / static_cast<double>(row->sendNs);
      const int percent = std::clamp(static_cast<int>(share * 100), 0, 99);
      return std::string("sending ") + row->name + " " + std::to_string(percent) + " %";
    }
    case Doing::Drawing: return std::string("drawing ") + row->name;
  }
  return "";
}

}  // namespace

std::string WindowTitle(const StatusFacts& facts) {
  std::string title = "QUAVEL";
  if (!facts.label.empty() && facts.label != "QUAVEL") title += kSeparator + facts.label;
  std::string what;
  // The first fact present wins even if its text is empty, so an unknown engine mode still hides
  // lastEvent and problem.
  if (facts.note) what = *facts.note;
  else if (facts.engineMode) what = Activity(facts);
  else if (facts.lastEvent) what = *facts.lastEvent;
  else if (facts.problem) what = *facts.problem;
  if (!what.empty()) title += kSeparator + what;
  return title;
}

}  // namespace quavel
