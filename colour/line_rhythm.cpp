// The line rhythm detector; see line_rhythm.h.
#include "colour/line_rhythm.h"

#include <algorithm>
#include <cmath>

namespace quavel::colour {

namespace {

constexpr std::size_t kRing = 256;  // pulses kept: two of the longest lines, with noise pulses among them
constexpr double kTimingS = 0.001;  // a pulse's start as measured
constexpr double kShortestSyncToleranceS = 0.0012;

bool SyncFits(const RhythmMode& mode, double lengthS) {
  return std::abs(lengthS - mode.syncMs / 1000) <= SyncToleranceS(mode);
}

// How far a pulse `lines` lines after another may lie from where the line
// period puts it.
double PeriodToleranceS(const RhythmMode& mode, int lines) {
  return kTimingS + kRhythmPeriodTolerance * lines * mode.lineMs / 1000;
}

}  // namespace

double SyncToleranceS(const RhythmMode& mode) {
  if (mode.syncToleranceMs > 0) return mode.syncToleranceMs / 1000;
  return std::max(kShortestSyncToleranceS, kRhythmSyncTolerance * mode.syncMs / 1000);
}

std::vector<RhythmMode> ColourRhythms() {
  std::vector<RhythmMode> rhythms;
  for (const ColourMode& mode : kColourModes)
    rhythms.push_back(RhythmMode{mode.visCode, LineMs(mode), SyncMs(mode), SyncOffsetMs(mode), mode.lines});
  return rhythms;
}

LineRhythm::LineRhythm(std::vector<RhythmMode> modes) : modes_(std::move(modes)), heard_(kRing) {}

void LineRhythm::Reset() { count_ = 0; }

std::optional<RhythmFound> LineRhythm::Feed(const SyncPulse& pulse) {
  // A pulse no mode's sync fits (most of noise's) is not kept.
  if (std::none_of(modes_.begin(), modes_.end(), [&](const RhythmMode& m) { return SyncFits(m, pulse.lengthS); }))
    return std::nullopt;
  const int index = count_++;
  Heard& h = heard_[static_cast<std::size_t>(index) % kRing];
  const std::size_t n = modes_.size();
  h.pulse = pulse;
  h.firstS.assign(n, pulse.startS);
  h.lines.assign(n, 0);
  h.pulses.assign(n, 0);
  const int oldest = std::max(0, index - static_cast<int>(kRing) + 1);
  std::optional<std::size_t> decided;
  for (std::size_t m = 0; m < n; ++m) {
    const RhythmMode& mode = modes_[m];
    if (!SyncFits(mode, pulse.lengthS)) continue;
    h.pulses[m] = 1;
    // The run this pulse best continues: one line on from a pulse of it, or
    // two where at most one line of the whole run is then missing.
    const double lineS = mode.lineMs / 1000;
    for (int j = index - 1; j >= oldest; --j) {
      const Heard& b = At(j);
      const double gap = pulse.startS - b.pulse.startS;
      if (gap > 2 * lineS + PeriodToleranceS(mode, 2)) break;
      if (b.pulses[m] == 0) continue;
      for (int k = 1; k <= 2; ++k) {
        if (std::abs(gap - k * lineS) > PeriodToleranceS(mode, k)) continue;
        const int lines = b.lines[m] + k, pulses = b.pulses[m] + 1;
        if (lines - (pulses - 1) > 1) continue;
        if (pulses > h.pulses[m] || (pulses == h.pulses[m] && lines < h.lines[m])) {
          h.firstS[m] = b.firstS[m];
          h.lines[m] = lines;
          h.pulses[m] = pulses;
        }
      }
    }
    if (h.lines[m] < kRhythmDecideLines) continue;
    if (!decided || h.pulses[m] > h.pulses[*decided] ||
        (h.pulses[m] == h.pulses[*decided] && h.lines[m] < h.lines[*decided]))
      decided = m;
  }
  if (!decided) return std::nullopt;
  return Found(*decided, index);
}

// The run ending at pulse `last`, its line period from its first pulse to
// its last (the monitor follows the sender's own timing line by line after).
RhythmFound LineRhythm::Found(std::size_t m, int last) const {
  const RhythmMode& mode = modes_[m];
  const Heard& end = At(last);
  const int lines = end.lines[m];
  const double firstS = end.firstS[m];
  RhythmFound found;
  found.mode = mode;
  found.lineMs = lines > 0 ? (end.pulse.startS - firstS) / lines * 1000 : mode.lineMs;
  found.firstLineStartS = firstS - mode.syncOffsetMs / 1000;
  found.lastLineStartS = end.pulse.startS - mode.syncOffsetMs / 1000;
  found.linesSeen = lines;
  return found;
}

}  // namespace quavel::colour
