// The engine's mode table as data: mode, routine, kind of action.
#include "engine/mode_table.h"

#include <array>

#include "engine/fax_receive.h"
#include "engine/fax_transmit.h"
#include "engine/sstv_routines.h"

namespace quavel {

namespace {

using enum EngineActionKind;

constexpr std::array kEngineModes{
    EngineModeRow{1, DetectFaxStart, Reception, "fax receive, live, autostart"},
    EngineModeRow{2, DetectFaxStart, Reception, "fax receive, recorded, autostart"},
    EngineModeRow{3, SendFax, Transmission, "fax transmit of FaxPlane"},
    EngineModeRow{4, RedrawFaxPlane, Redraw, "draw FaxPlane on the screen"},
    EngineModeRow{5, ManualStartLive, Reception, "fax receive, live, manual start"},
    EngineModeRow{6, ManualStartRecorded, Reception, "fax receive, recorded, manual start"},
    EngineModeRow{9, ReportSample, Reception, "one sample into ParamBlock offset 0"},
    EngineModeRow{11, ReceiveRobotBw8, Reception, "SSTV receive, black-and-white 8 s"},
    EngineModeRow{12, ReceiveRobotBw36, Reception, "SSTV receive, black-and-white 36 s"},
    EngineModeRow{13, ReceiveRobotColour36, Reception, "SSTV receive, colour 36 s"},
    EngineModeRow{14, ReceiveRobotBw36, Reception, "SSTV receive, colour 72 s (36 s routine)"},
    EngineModeRow{15, ReceiveScottie1, Reception, "SSTV receive, Scottie 1"},
    EngineModeRow{16, ReceiveScottie2, Reception, "SSTV receive, Scottie 2"},
    EngineModeRow{17, ReceiveAvt94, Reception, "SSTV receive, AVT 94 s"},
    EngineModeRow{18, ReceiveRobotBw36Timed, Reception, "SSTV receive, 36 s black-and-white variant"},
    EngineModeRow{20, SendRobotBw8, Transmission, "SSTV transmit, black-and-white 8 s"},
    EngineModeRow{21, SendRobotBw36, Transmission, "SSTV transmit, black-and-white 36 s"},
};

}  // namespace

std::optional<EngineModeRow> FindEngineMode(std::uint8_t engineMode) {
  for (const EngineModeRow& row : kEngineModes)
    if (row.engineMode == engineMode) return row;
  return std::nullopt;
}

EngineActionKind ActionKindOf(std::uint8_t engineMode) {
  const auto row = FindEngineMode(engineMode);
  return row ? row->kind : Reception;
}

}  // namespace quavel
