// Knowing an SSTV mode from its line rhythm, for a picture whose header was
// lost (a fade, a receiver tuned in late): fed the sync pulses heard (where
// each starts and how long it lasts), it finds the mode whose line period
// and sync length a run of them keeps, after a few lines, and says where
// the run's lines begin.
//
// What tells the modes apart: the line period first (a pulse must follow the
// one before within kRhythmPeriodTolerance), the sync's length next (within
// kRhythmSyncTolerance). Measured over every pair of the modes in use:
//   - Robot 36 (150 ms) and Robot B/W 36 (150.016 ms) keep the same period
//     (107 ppm apart, less than senders' own timing differs): only the sync
//     tells, 9 ms against 5.12 ms.
//   - PD 90 (703.04 ms) and Wraase SC2-180 (711.07 ms, 1.1 %), PD 160
//     (804.42 ms) and Pasokon P7 (818.75 ms, 1.8 %) are the nearest
//     periods after that: 8 and 14 ms a line, told apart on one line of a
//     clean signal but only a few times the timing's tolerance, so in noise
//     they take the most lines of all; their syncs differ too (20 ms against
//     5.5 and 10.4 ms).
//   - Every other pair is 4 % or more apart (Martin 1 446.45 ms against
//     Scottie 1 428.22 ms, PD 240 1000 ms against PD 290 937.28 ms and
//     Scottie DX 1050.3 ms; PD 120 508.48 ms is 17 % from its nearest):
//     plainly told on the first line.
//   - Whole multiples: Pasokon P7's line is two of P3's, Robot 72's three
//     of Robot 12's and two of Robot 36's, Robot 24's three of Robot B/W 8's
//     (to 0.2 %). A run counts only pulses one line apart (one missing
//     allowed), so the longer mode never fits the shorter one's pulses, and
//     the shorter one, deciding on fewer seconds, is found first where the
//     longer could also fit with lines missing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "colour/colour_modes.h"

namespace quavel::colour {

// A mode as its rhythm shows it.
struct RhythmMode {
  int visCode = -1;
  double lineMs = 0;        // sync to sync
  double syncMs = 0;        // the sync pulse
  double syncOffsetMs = 0;  // where the sync starts in the line
  int lines = 0;            // radio lines of a picture
  // How far a sync may be from syncMs; 0: kRhythmSyncTolerance of it, at
  // least 1.2 ms (a mode whose senders differ in the sync they send says more).
  double syncToleranceMs = 0;
};

// How far a pulse's length may be from the mode's sync, in seconds.
double SyncToleranceS(const RhythmMode& mode);

// The colour modes' rhythms (kColourModes).
std::vector<RhythmMode> ColourRhythms();

struct SyncPulse {
  double startS = 0;  // seconds in the audio
  double lengthS = 0;
};

inline constexpr double kRhythmPeriodTolerance = 0.004;  // of the line, plus 1 ms for the timing
inline constexpr double kRhythmSyncTolerance = 0.25;     // of the sync, at least 1.2 ms
inline constexpr int kRhythmDecideLines = 4;             // lines a run keeps before it decides

struct RhythmFound {
  RhythmMode mode;
  double lineMs = 0;           // the run's own line period, first pulse to last
  double firstLineStartS = 0;  // where the run's first line begins (its sync less the offset)
  double lastLineStartS = 0;   // where its last line so far begins
  int linesSeen = 0;           // from the first to the last, counted in lines
};

class LineRhythm {
 public:
  explicit LineRhythm(std::vector<RhythmMode> modes);
  // One pulse more, later than the ones before. Returns the mode once a run
  // of it has kept kRhythmDecideLines lines.
  std::optional<RhythmFound> Feed(const SyncPulse& pulse);
  // Forgets every pulse (a picture has been received, or a header heard).
  void Reset();

 private:
  struct Heard {
    SyncPulse pulse;
    // Per mode: where the run's first pulse starts, its lines and pulses so
    // far (0 pulses: this pulse is not of the mode).
    std::vector<double> firstS;
    std::vector<int> lines;
    std::vector<int> pulses;
  };
  RhythmFound Found(std::size_t mode, int last) const;
  const Heard& At(int index) const { return heard_[static_cast<std::size_t>(index) % heard_.size()]; }

  std::vector<RhythmMode> modes_;
  std::vector<Heard> heard_;  // a ring of the latest pulses
  int count_ = 0;             // pulses fed since the last Reset
};

}  // namespace quavel::colour
