// The mode rows. Line periods are the interface clock counts of the receive
// and transmit routines (one period 512 us) where the program sends the mode
// itself, else the published line timing.
#include "app/monitor/picture_modes.h"

#include <array>

namespace quavel::monitor {

namespace {

constexpr double kPeriodS = 512e-6;

constexpr std::array kModes{
    // Robot B/W 8 s: 130 periods a line, 120 lines.
    PictureMode{"Robot B/W 8", "robot-bw8", 2, 11, 130 * kPeriodS, 0.010, 120 * 130 * kPeriodS},
    // Robot B/W 36 s: 293 periods a line, 240 lines.
    PictureMode{"Robot B/W 36", "robot-bw36", 14, 12, 293 * kPeriodS, 0.00512, 240 * 293 * kPeriodS},
    // Robot colour 36 s: 150 ms a line, 240 lines.
    PictureMode{"Robot 36", "robot36", 8, 13, 0.150, 0.009, 36.0},
    // Robot colour 72 s: 300 ms a line, 240 lines (luminance only).
    PictureMode{"Robot 72", "robot72", 12, 14, 0.300, 0.009, 72.0},
    // Scottie 1: 428.22 ms a line, 256 lines.
    PictureMode{"Scottie 1", "scottie1", 60, 15, 0.428220, 0.009, 256 * 0.428220},
    // Scottie 2: 277.692 ms a line, 256 lines.
    PictureMode{"Scottie 2", "scottie2", 56, 16, 0.277692, 0.009, 256 * 0.277692},
    // Heard and named, not received.
    PictureMode{"Robot 12", "robot12", 0, 0, 0, 0, 0},
    PictureMode{"Robot 24", "robot24", 4, 0, 0, 0, 0},
    PictureMode{"Robot B/W 12", "robot-bw12", 6, 0, 0, 0, 0},
    PictureMode{"Robot B/W 24", "robot-bw24", 10, 0, 0, 0, 0},
    PictureMode{"Martin 1", "martin1", 44, 0, 0, 0, 0},
    PictureMode{"Martin 2", "martin2", 40, 0, 0, 0, 0},
    PictureMode{"Martin 3", "martin3", 36, 0, 0, 0, 0},
    PictureMode{"Martin 4", "martin4", 32, 0, 0, 0, 0},
    PictureMode{"Scottie 3", "scottie3", 52, 0, 0, 0, 0},
    PictureMode{"Scottie 4", "scottie4", 48, 0, 0, 0, 0},
    PictureMode{"Scottie DX", "scottie-dx", 76, 0, 0, 0, 0},
    PictureMode{"PD 50", "pd50", 93, 0, 0, 0, 0},
    PictureMode{"PD 90", "pd90", 99, 0, 0, 0, 0},
    PictureMode{"PD 120", "pd120", 95, 0, 0, 0, 0},
    PictureMode{"PD 160", "pd160", 98, 0, 0, 0, 0},
    PictureMode{"PD 180", "pd180", 96, 0, 0, 0, 0},
    PictureMode{"PD 240", "pd240", 97, 0, 0, 0, 0},
    PictureMode{"PD 290", "pd290", 94, 0, 0, 0, 0},
};

// 480-line fax: 522 periods a line (5.12 ms sync, 512 pixels), about 10 s of
// start signal and phasing before 480 lines.
constexpr PictureMode kFax{"Fax 480", "fax480", -1, 2, 522 * kPeriodS, 0.00512, 500 * 522 * kPeriodS + 10.0};

}  // namespace

std::optional<PictureMode> ModeOfVis(int visCode) {
  for (const PictureMode& mode : kModes)
    if (mode.visCode == visCode) return mode;
  return std::nullopt;
}

const PictureMode& FaxMode() { return kFax; }

std::string VisName(int visCode) {
  const auto mode = ModeOfVis(visCode);
  return mode ? mode->name : "unknown mode";
}

}  // namespace quavel::monitor
