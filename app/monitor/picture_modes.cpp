// The monitor's view of the mode rows.
#include "app/monitor/picture_modes.h"

namespace quavel::monitor {

namespace {

// A fax picture from another station may be led by a longer start signal
// than the program's own: this much is allowed for it.
constexpr double kFaxStartAllowanceS = 10.0;

constexpr double Seconds(std::int64_t ns) { return static_cast<double>(ns) * 1e-9; }

// The view hands the rows' names on as C strings.
constexpr bool NamesEndInZero() {
  for (const ModeRow& row : kModes)
    if (row.name.data()[row.name.size()] != '\0' || row.shortName.data()[row.shortName.size()] != '\0') return false;
  return true;
}
static_assert(NamesEndInZero());

PictureMode ViewOf(const ModeRow& row) {
  const ModeAction* receive = FirstReception(row);
  double pictureS = Seconds(row.lineNs) * row.lines;
  if (row.family == ModeFamily::Fax) pictureS += kFaxStartAllowanceS;
  const std::uint8_t engineMode = receive ? ModeByte(receive->engineMode) : 0;
  PictureMode view{row.name.data(),     row.shortName.data(), row.visCode,     row.family,
                   engineMode,          Seconds(row.lineNs),  Seconds(row.syncNs), pictureS};
  if (row.family == ModeFamily::Fax) return view;
  view.colour = colour::ColourModeOfVis(row.visCode);
  if (view.colour && row.lineNs == 0) {
    view.lineSeconds = colour::LineMs(*view.colour) / 1000;
    view.syncSeconds = colour::SyncMs(*view.colour) / 1000;
    view.pictureSeconds = colour::PictureSeconds(*view.colour);
  }
  return view;
}

const PictureMode kFax = ViewOf(ModeRowOf(EngineMode::FaxReceiveRecorded));

}  // namespace

std::optional<PictureMode> ModeOfVis(int visCode) {
  const ModeRow* row = quavel::ModeOfVis(visCode);
  if (!row) return std::nullopt;
  return ViewOf(*row);
}

const PictureMode& FaxMode() { return kFax; }

std::string VisName(int visCode) {
  const auto mode = ModeOfVis(visCode);
  return mode ? mode->name : "unknown mode";
}

}  // namespace quavel::monitor
