// The engine's mode table as data: mode, routine, kind of action.
#include "engine/mode_table.h"

#include <array>

#include "engine/fax_receive.h"
#include "engine/fax_transmit.h"
#include "engine/sstv_routines.h"

namespace quavel {

namespace {

using enum EngineActionKind;
using M = EngineMode;

// Adding a mode means adding a row here and raising the array size with it: too small a size does
// not compile, while too large a size leaves zeroed rows whose null routine RunEngine would call
// on a match. Modes 1 and 2 share DetectFaxStart, which picks its line loop from state.mode, set
// by RunEngine before the call.
constexpr std::array<EngineModeRow, 17> kEngineModes{{
    {M::FaxReceiveLive, DetectFaxStart, Reception, "fax receive, live, autostart"},
    {M::FaxReceiveRecorded, DetectFaxStart, Reception, "fax receive, recorded, autostart"},
    {M::FaxTransmit, SendFax, Transmission, "fax transmit of FaxPlane"},
    {M::FaxRedraw, RedrawFaxPlane, Redraw, "draw FaxPlane on the screen"},
    {M::FaxManualLive, ManualStartLive, Reception, "fax receive, live, manual start"},
    {M::FaxManualRecorded, ManualStartRecorded, Reception, "fax receive, recorded, manual start"},
    {M::ReportSample, ReportSample, Reception, "one sample into ParamBlock offset 0"},
    {M::RobotBw8, ReceiveRobotBw8, Reception, "SSTV receive, black-and-white 8 s"},
    {M::RobotBw36, ReceiveRobotBw36, Reception, "SSTV receive, black-and-white 36 s"},
    {M::RobotColour36, ReceiveRobotColour36, Reception, "SSTV receive, colour 36 s"},
    {M::RobotColour72, ReceiveRobotColour72, Reception, "SSTV receive, colour 72 s"},
    {M::Scottie1, ReceiveScottie1, Reception, "SSTV receive, Scottie 1"},
    {M::Scottie2, ReceiveScottie2, Reception, "SSTV receive, Scottie 2"},
    {M::Avt94, ReceiveAvt94, Reception, "SSTV receive, AVT 94 s"},
    {M::RobotBw36Timed, ReceiveRobotBw36Timed, Reception, "SSTV receive, 36 s black-and-white variant"},
    {M::SendRobotBw8, SendRobotBw8, Transmission, "SSTV transmit, black-and-white 8 s"},
    {M::SendRobotBw36, SendRobotBw36, Transmission, "SSTV transmit, black-and-white 36 s"},
}};

}  // namespace

// Scans in table order and the first match wins, so a second row for the same mode would never
// run. Mode 3 passes the two DetectFaxStart rows and stops at SendFax.
std::optional<EngineModeRow> FindEngineMode(std::uint8_t engineMode) {
  for (const EngineModeRow& row : kEngineModes)
    if (ModeByte(row.mode) == engineMode) return row;
  // RunEngine then calls no routine.
  return std::nullopt;
}

EngineActionKind ActionKindOf(std::uint8_t engineMode) {
  const auto row = FindEngineMode(engineMode);
  // An unlisted mode also yields Reception, so only FindEngineMode can tell it from a real receive
  // mode.
  return row ? row->kind : Reception;
}

}  // namespace quavel
