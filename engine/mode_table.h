// The picture modes, one row a mode: everything the programs know about it.
// The engine dispatches by the rows' actions; the SSTV menu takes its keys
// and mode tags, the window's title its names and transmission lengths, the
// monitor its names, codes and line periods, and the README's mode table is
// checked against them. Times are nanoseconds of device time; where the
// program sends a mode itself they are computed from the send routine's
// interface clock counts (engine/fax_timing.h, engine/sstv_modes.h), else
// they are the mode's published timing. Each row says where its figures come
// from. Modes not in the table (engine modes no row names) return at once
// (after control 0Fh).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/engine.h"
#include "engine/engine_mode.h"
#include "engine/fax_receive.h"
#include "engine/fax_timing.h"
#include "engine/fax_transmit.h"
#include "engine/sstv_modes.h"
#include "engine/sstv_routines.h"
#include "platform/device_time.h"
#include "platform/services.h"

namespace quavel {

using EngineRoutine = void (*)(Engine&);

enum class ModeFamily : std::uint8_t { Fax, RobotBw, RobotColour, Scottie, Martin, Pd, Avt, Wraase, Pasokon };

// One engine action on a mode: the parameter block's byte that starts it and
// the routine that runs it.
struct ModeAction {
  EngineMode engineMode{};  // 0 (no engine mode): an empty slot
  EngineRoutine routine = nullptr;
  EngineActionKind kind = EngineActionKind::Reception;
  // Its key on the SSTV menu (a reception) or on the transmit options (a
  // transmission); 0: none.
  char menuKey = 0;
  // The two lines of the mode tag printed before an SSTV reception.
  std::string_view tagLine1{}, tagLine2{};
  // What the window's title adds to the mode's name for this action.
  std::string_view titleNote{};
};

// False for an empty slot of a row's actions.
constexpr bool IsAction(const ModeAction& action) { return ModeByte(action.engineMode) != 0; }

inline constexpr int kNoVisCode = -1;
inline constexpr std::size_t kMostActions = 6;

struct ModeRow {
  std::string_view name{};       // the display name: monitor log, gallery, README
  std::string_view titleName{};  // the window title's name for it, where that has always been another; empty: name
  std::string_view shortName{};  // in the names of the files the monitor writes
  int visCode = kNoVisCode;      // the mode header's seven bits
  ModeFamily family = ModeFamily::Fax;
  std::uint32_t lines = 0;          // on the air; 0 with the times: a mode only named
  std::int64_t lineNs = 0;          // line period, from sync to sync
  std::int64_t syncNs = 0;          // a line's sync pulse; 0: none
  std::int64_t transmissionNs = 0;  // the program's whole transmission, lead-in included; 0: not sent
  // The first reception is the plain receive choice (started by the signal,
  // a recording's timing): the one the monitor takes.
  std::array<ModeAction, kMostActions> actions{};
};

constexpr std::int64_t PeriodsNs(std::uint32_t periods) { return periods * kClockPeriod.Nanoseconds(); }

namespace mode_rows {

using enum EngineActionKind;
using enum ModeFamily;
using M = EngineMode;

inline constexpr const SstvSendPlan& kBw8Send = SendPlanOf(M::SendRobotBw8);
inline constexpr const SstvSendPlan& kBw36Send = SendPlanOf(M::SendRobotBw36);

// A reception choice of the SSTV menu: its key and the two lines of its
// mode tag.
constexpr ModeAction MenuReception(EngineMode mode, EngineRoutine routine, char key, std::string_view tagLine1,
                                   std::string_view tagLine2) {
  return ModeAction{.engineMode = mode, .routine = routine, .menuKey = key, .tagLine1 = tagLine1, .tagLine2 = tagLine2};
}

// A mode's timing on the air.
struct Timing {
  std::uint32_t lines = 0;
  std::int64_t lineNs = 0;
  std::int64_t syncNs = 0;
};

// A mode received by its published timing, not sent: `named` holds its
// names, code and family.
constexpr ModeRow Received(ModeRow named, Timing timing, ModeAction reception) {
  named.lines = timing.lines;
  named.lineNs = timing.lineNs;
  named.syncNs = timing.syncNs;
  named.actions[0] = reception;
  return named;
}

// A mode heard by its header and named, neither received nor sent.
constexpr ModeRow Named(std::string_view name, std::string_view shortName, int visCode, ModeFamily family) {
  return ModeRow{.name = name, .shortName = shortName, .visCode = visCode, .family = family};
}

inline constexpr std::array kModes{
    // The program's own fax signal (engine/fax_timing.h): 522-period lines,
    // 20 of phasing before the 480 of the picture, syncs of 10 periods.
    ModeRow{.name = "Fax 480",
            .titleName = "fax",
            .shortName = "fax480",
            .family = Fax,
            .lines = kFaxLinesSent,
            .lineNs = PeriodsNs(kFaxLinePeriods),
            .syncNs = PeriodsNs(kFaxSyncPeriods),
            .transmissionNs = PeriodsNs(kFaxTransmissionPeriods),
            .actions = {{
                {.engineMode = M::FaxReceiveRecorded, .routine = DetectFaxStart},
                {.engineMode = M::FaxReceiveLive, .routine = DetectFaxStart, .titleNote = " (live)"},
                {.engineMode = M::FaxManualRecorded, .routine = ManualStartRecorded, .titleNote = " (started by hand)"},
                {.engineMode = M::FaxManualLive, .routine = ManualStartLive, .titleNote = " (live, started by hand)"},
                {.engineMode = M::FaxTransmit, .routine = SendFax, .kind = Transmission},
                {.engineMode = M::FaxRedraw, .routine = RedrawFaxPlane, .kind = Redraw},
            }}},
    // The program's own send plan: 130-period lines (sync and 120 pixels),
    // 120 on the air; the sync as published, 10 ms.
    ModeRow{.name = "Robot B/W 8",
            .titleName = "Robot 8 s black-and-white",
            .shortName = "robot-bw8",
            .visCode = 2,
            .family = RobotBw,
            .lines = SstvLinesSent(kBw8Send),
            .lineNs = PeriodsNs(SstvLinePeriods(kBw8Send)),
            .syncNs = 10'000'000,
            .transmissionNs = PeriodsNs(SstvTransmissionPeriods(kBw8Send)),
            .actions = {{
                MenuReception(M::RobotBw8, ReceiveRobotBw8, '1', " 8", "BW"),
                {.engineMode = M::SendRobotBw8, .routine = SendRobotBw8, .kind = Transmission, .menuKey = '1'},
            }}},
    // The program's own send plan: 293-period lines (sync, porch, 256 pixels,
    // porch), 240 on the air; the sync of 10 periods (5.12 ms) it sends.
    ModeRow{.name = "Robot B/W 36",
            .titleName = "Robot 36 s black-and-white",
            .shortName = "robot-bw36",
            .visCode = 14,
            .family = RobotBw,
            .lines = SstvLinesSent(kBw36Send),
            .lineNs = PeriodsNs(SstvLinePeriods(kBw36Send)),
            .syncNs = PeriodsNs(kSstvSyncPeriods),
            .transmissionNs = PeriodsNs(SstvTransmissionPeriods(kBw36Send)),
            .actions = {{
                MenuReception(M::RobotBw36, ReceiveRobotBw36, '2', "36", "BW"),
                {.engineMode = M::RobotBw36Timed,
                 .routine = ReceiveRobotBw36Timed,
                 .menuKey = 'S',
                 .tagLine1 = "36",
                 .tagLine2 = "BW",
                 .titleNote = " (clock-timed)"},
                {.engineMode = M::SendRobotBw36, .routine = SendRobotBw36, .kind = Transmission, .menuKey = '2'},
            }}},
    // Published: 240 lines of 150 ms, sync 9 ms.
    Received({.name = "Robot 36",
              .titleName = "Robot 36 s colour",
              .shortName = "robot36",
              .visCode = 8,
              .family = RobotColour},
             {.lines = 240, .lineNs = 150'000'000, .syncNs = 9'000'000},
             MenuReception(M::RobotColour36, ReceiveRobotColour36, '3', "36", "RC")),
    // Published: 240 lines of 300 ms, sync 9 ms.
    Received({.name = "Robot 72",
              .titleName = "Robot 72 s colour",
              .shortName = "robot72",
              .visCode = 12,
              .family = RobotColour},
             {.lines = 240, .lineNs = 300'000'000, .syncNs = 9'000'000},
             MenuReception(M::RobotColour72, ReceiveRobotColour72, '4', "72", "RC")),
    // Published: 256 lines of 428.22 ms (9 ms sync, three of 1.5 + 138.24).
    Received({.name = "Scottie 1", .shortName = "scottie1", .visCode = 60, .family = Scottie},
             {.lines = 256, .lineNs = 428'220'000, .syncNs = 9'000'000},
             MenuReception(M::Scottie1, ReceiveScottie1, '5', "", "S1")),
    // Published: 256 lines of 277.692 ms (9 ms sync, three of 1.5 + 88.064).
    Received({.name = "Scottie 2", .shortName = "scottie2", .visCode = 56, .family = Scottie},
             {.lines = 256, .lineNs = 277'692'000, .syncNs = 9'000'000},
             MenuReception(M::Scottie2, ReceiveScottie2, '6', "", "S2")),
    // Published: 200 lines of 468.75 ms, three equal scans, no syncs; the
    // start tone stands for the mode header.
    Received({.name = "AVT 94", .titleName = "AVT 94 s", .shortName = "avt94", .family = Avt}, {.lines = 200, .lineNs = 468'750'000},
             MenuReception(M::Avt94, ReceiveAvt94, '7', "AV", "94")),
    // Named by their published header codes; the monitor hears them, the
    // program neither receives nor sends them.
    Named("Robot 12", "robot12", 0, RobotColour),
    Named("Robot 24", "robot24", 4, RobotColour),
    Named("Robot B/W 12", "robot-bw12", 6, RobotBw),
    Named("Robot B/W 24", "robot-bw24", 10, RobotBw),
    Named("Martin 1", "martin1", 44, Martin),
    Named("Martin 2", "martin2", 40, Martin),
    Named("Martin 3", "martin3", 36, Martin),
    Named("Martin 4", "martin4", 32, Martin),
    Named("Scottie 3", "scottie3", 52, Scottie),
    Named("Scottie 4", "scottie4", 48, Scottie),
    Named("Scottie DX", "scottie-dx", 76, Scottie),
    Named("PD 50", "pd50", 93, Pd),
    Named("PD 90", "pd90", 99, Pd),
    Named("PD 120", "pd120", 95, Pd),
    Named("PD 160", "pd160", 98, Pd),
    Named("PD 180", "pd180", 96, Pd),
    Named("PD 240", "pd240", 97, Pd),
    Named("PD 290", "pd290", 94, Pd),
    Named("Wraase SC2-180", "sc2-180", 55, Wraase),
    Named("Pasokon P3", "p3", 113, Pasokon),
    Named("Pasokon P5", "p5", 114, Pasokon),
    Named("Pasokon P7", "p7", 115, Pasokon),
};

}  // namespace mode_rows

using mode_rows::kModes;

// The name the window's title gives `row`.
constexpr std::string_view TitleName(const ModeRow& row) { return row.titleName.empty() ? row.name : row.titleName; }

// The row with an action of `mode`, looked up while compiling where asked
// there: a mode without a row does not compile (std::abort is no constant
// expression).
constexpr const ModeRow& ModeRowOf(EngineMode mode) {
  for (const ModeRow& row : kModes)
    for (const ModeAction& action : row.actions)
      if (IsAction(action) && action.engineMode == mode) return row;
  std::abort();
}

// The plain receive choice of `row`; nullptr for a mode only named.
constexpr const ModeAction* FirstReception(const ModeRow& row) {
  for (const ModeAction& action : row.actions)
    if (IsAction(action) && action.kind == EngineActionKind::Reception) return &action;
  return nullptr;
}

// The row of a header code; nullptr for a code no row has.
constexpr const ModeRow* ModeOfVis(int visCode) {
  if (visCode == kNoVisCode) return nullptr;
  for (const ModeRow& row : kModes)
    if (row.visCode == visCode) return &row;
  return nullptr;
}

// What the dispatch finds for a parameter block byte.
struct DispatchedAction {
  const ModeRow* row;  // the mode acted on; nullptr for the one-sample report
  const ModeAction* action;
};

// The action of `engineMode`, or nullopt for a mode the engine ignores.
std::optional<DispatchedAction> FindEngineMode(std::uint8_t engineMode);

// 3, 20, 21 Transmission; 4 Redraw; every other mode Reception.
EngineActionKind ActionKindOf(std::uint8_t engineMode);

}  // namespace quavel
